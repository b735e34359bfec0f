# Shared steps of the end-to-end cases. Sourced after scripts/lib/desktop.sh;
# expects $case_name, $program and $shots.

fail() {
  echo "e2e $case_name: FAILED: $*" >&2
  if [ -n "${E2E_PID:-}" ]; then
    kill -0 "$E2E_PID" 2>/dev/null && echo "program $E2E_PID running" >&2 || echo "program $E2E_PID gone" >&2
    local w
    for w in $(xdotool search --pid "$E2E_PID" 2>/dev/null); do
      echo "its window $w: $(xwininfo -id "$w" | grep -E 'Map State|geometry' | paste -sd' ')" >&2
      xprop -id "$w" WM_STATE _NET_WM_STATE _NET_WM_DESKTOP WM_NAME >&2
    done
    echo "display $DISPLAY: $(xwininfo -root -children 2>&1 | grep -c '0x')" >&2
    cat "$E2E_FOLDER.log" >&2 2>/dev/null || true
  fi
  [ -n "${E2E_WINDOW:-}" ] && echo "window: $(outer_geometry "$E2E_WINDOW" 2>&1), title «$(window_title "$E2E_WINDOW" 2>&1)»" >&2
  [ -n "${DISPLAY:-}" ] && screenshot "$shots/$case_name-failed.png" 2>/dev/null || true
  exit 1
}
expect_eq() { [ "$2" = "$3" ] || fail "$1: expected «$2», got «$3»"; }

# The program file's name in its folder, and what runs it (Wine for the
# Windows program).
E2E_EXE=${E2E_EXE:-dorvin}
E2E_RUNNER=()
# What switches to another user for the program, if anything.
E2E_AS_USER=()
# A whole command line in place of the runner and the program, if set.
E2E_COMMAND=()

e2e_cleanup() {
  if [ -n "${E2E_PID:-}" ] && kill -0 "$E2E_PID" 2>/dev/null; then
    kill "$E2E_PID" 2>/dev/null || true
    wait "$E2E_PID" 2>/dev/null || true
  fi
  if [ -n "${WINEPREFIX:-}" ]; then
    # Wait for this prefix's wineserver to be gone: a later prefix may get
    # the same inode, and with it this server's socket.
    /usr/lib/wine/wineserver -k 2>/dev/null || true
    /usr/lib/wine/wineserver -w 2>/dev/null || true
    rm -rf "$WINEPREFIX"
  fi
  desktop_stop
  [ -n "${E2E_FOLDER:-}" ] && rm -rf "$E2E_FOLDER"
}

# A program folder of its own, with a space and Japanese in its path.
# e2e_setup [--tray]
e2e_setup() {
  mkdir -p "$shots"
  trap e2e_cleanup EXIT
  desktop_start "$@"
  E2E_FOLDER=$(mktemp -d "/tmp/dorvin e2e 時刻表.XXXXXX")
  cp "$program" "$E2E_FOLDER/$E2E_EXE"
}

# e2e_start_program "YYYY-MM-DD hh:mm:ss" [RATE]: starts the program in its
# folder with its clock set. With a RATE the whole clock runs that many times
# as fast, the monotonic clock and the waits for timers included; without
# one the monotonic clock stays true, so timers keep real time.
e2e_start_program() {
  local start=$1 rate=${2:-}
  local clock=(FAKETIME="@$start${rate:+ x$rate}")
  [ -n "$rate" ] || clock+=(FAKETIME_DONT_FAKE_MONOTONIC=1)
  local command=("${E2E_RUNNER[@]}" "$E2E_FOLDER/$E2E_EXE")
  [ ${#E2E_COMMAND[@]} -eq 0 ] || command=("${E2E_COMMAND[@]}")
  # The fake clock is set last, for the program alone: a runner that
  # changes user must not start libfaketime's shared state as root.
  (cd "${E2E_CWD:-/tmp}" && exec "${E2E_AS_USER[@]}" env "${clock[@]}" \
     LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1 \
     QT_QPA_PLATFORM=xcb "${command[@]}") >"$E2E_FOLDER.log" 2>&1 &
  E2E_PID=$!
}

framed() { xprop -id "$1" _NET_FRAME_EXTENTS | grep -q '='; }

e2e_start() {
  e2e_start_program "$@"
  wait_until "the countdown window" main_window_of "$E2E_PID"
  E2E_WINDOW=$(main_window_of "$E2E_PID")
  wait_until "the window manager to frame the window" framed "$E2E_WINDOW"
}

# e2e_screenshot [STEP]: keeps a picture of the desktop for this case.
e2e_screenshot() { screenshot "$shots/$case_name${1:+-$1}.png"; }

title_is() { [ "$(window_title "$E2E_WINDOW")" = "$1" ]; }
outer_height_is() { [ "$(outer_height "$E2E_WINDOW")" = "$1" ]; }
outer_geometry_is() { [ "$(outer_geometry "$E2E_WINDOW")" = "$1" ]; }
program_ended() { ! kill -0 "$E2E_PID" 2>/dev/null; }
# The program ends, and cleanly; its window is gone with it.
expect_clean_exit() {
  wait_until "the program to end" program_ended
  wait "$E2E_PID" || fail "exit status $?"
  E2E_PID= E2E_WINDOW=
}

# Gives the window the keyboard focus through the window manager, then
# presses Return there.
press_return_in() {
  timeout 5 xdotool windowactivate --sync "$1" 2>/dev/null || timeout 5 xdotool windowfocus --sync "$1"
  xdotool key Return
}

window_mapped() { xwininfo -id "$1" | grep -q 'Map State: IsViewable'; }
window_unmapped() { ! window_mapped "$1"; }

# The program's icon in the notification area: its visible window other
# than the countdown window.
tray_icon_of() { visible_windows_of "$1" | grep -v -x "$E2E_WINDOW" | head -n 1 | grep .; }

# The icons tint2 holds, one socket window each, whichever process drew them.
tray_icons() {
  local panel
  panel=$(xdotool search --classname tint2 | head -n 1)
  xwininfo -id "$panel" -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'
}
tray_icon_shown() { [ -n "$(tray_icons)" ]; }
no_tray_icon() { [ -z "$(tray_icons)" ]; }

# Double-clicks the first icon of the notification area.
double_click_tray_icon() {
  local x y
  read -r x y <<<"$(window_origin "$(tray_icons | head -n 1)")"
  timeout 5 xdotool mousemove --sync $((x + 12)) $((y + 12)) || true
  xdotool click --repeat 2 --delay 100 1
}

window_origin() {
  xwininfo -id "$1" | sed -n 's/.*Absolute upper-left [XY]: *\(-\?[0-9]*\).*/\1/p' | paste -sd' '
}

# Chooses item N of the threshold box with the keyboard, from no selection.
choose_threshold() {
  xdotool mousemove --window "$E2E_WINDOW" 50 14 click 1
  local i
  for ((i = 0; i <= $1; i++)); do xdotool key Down; done
}
click_go() { xdotool mousemove --window "$E2E_WINDOW" 122 14 click 1; }

# Closes the window as the user would, through the window manager.
close_window() {
  timeout 5 xdotool windowactivate --sync "$E2E_WINDOW" 2>/dev/null || true
  xdotool key --clearmodifiers alt+F4
}

# ini_is CONTENT: dorvin.ini holds exactly CONTENT (printf escapes), byte for byte.
ini_is() { printf "$1" | cmp -s - "$E2E_FOLDER/dorvin.ini"; }

# Whether the window manager lists the window as a client, as taskbars do.
listed_as_client() { xprop -root _NET_CLIENT_LIST | grep -q "$(printf '0x%x' "$1")"; }

# Whether a window shows a picture rather than one flat colour.
shows_picture() { [ "$(import -window "$1" png:- | convert - -format %k info:)" -gt 4 ]; }
