# Helpers for running the countdown on a virtual desktop: Xvfb, openbox and,
# on request, a tint2 panel with a notification area. Sourced, not run.
# Every process started here is remembered by PID and ended by `desktop_stop`.

DESKTOP_PIDS=()
DESKTOP_TIMEOUT=${DESKTOP_TIMEOUT:-30}

# wait_until DESCRIPTION COMMAND...: polls COMMAND until it succeeds.
wait_until() {
  local what=$1; shift
  local deadline=$((SECONDS + DESKTOP_TIMEOUT))
  until "$@" >/dev/null 2>&1; do
    if (( SECONDS >= deadline )); then
      echo "timed out after ${DESKTOP_TIMEOUT}s waiting for: $what" >&2
      [ -z "${WAIT_SOFT:-}" ] && declare -F fail >/dev/null && fail "gave up waiting for: $what"
      return 1
    fi
    sleep 0.05
  done
}

wm_running() { xprop -root _OB_THEME | grep -q '='; }
tray_running() { xwininfo -root -tree | grep -q '"tint2"'; }

# desktop_start [--tray] [WIDTHxHEIGHT]: starts the desktop, exports DISPLAY.
desktop_start() {
  local tray=0 size=1280x800
  for arg in "$@"; do
    case $arg in
      --tray) tray=1 ;;
      *x*) size=$arg ;;
    esac
  done
  DESKTOP_DIR=$(mktemp -d /tmp/dorvin-desktop.XXXXXX)
  mkfifo "$DESKTOP_DIR/displayfd"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$DESKTOP_DIR/displayfd" \
    >"$DESKTOP_DIR/xvfb.log" 2>&1 &
  DESKTOP_PIDS+=($!)
  local display
  read -r display <"$DESKTOP_DIR/displayfd"
  export DISPLAY=":$display"
  echo "desktop on $DISPLAY" >&2
  export XDG_RUNTIME_DIR="$DESKTOP_DIR/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  openbox >"$DESKTOP_DIR/openbox.log" 2>&1 &
  DESKTOP_PIDS+=($!)
  wait_until "openbox to manage the screen" wm_running
  if (( tray )); then
    cat >"$DESKTOP_DIR/tint2rc" <<'RC'
panel_items = S
panel_position = bottom right horizontal
panel_size = 120 32
panel_background_id = 0
systray_padding = 4 4 4
systray_icon_size = 24
systray_sort = ascending
RC
    tint2 -c "$DESKTOP_DIR/tint2rc" >"$DESKTOP_DIR/tint2.log" 2>&1 &
    DESKTOP_PIDS+=($!)
    wait_until "tint2 to show its panel" tray_running
  fi
}

desktop_stop() {
  local pid
  for ((i = ${#DESKTOP_PIDS[@]} - 1; i >= 0; i--)); do
    pid=${DESKTOP_PIDS[i]}
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  DESKTOP_PIDS=()
  if [ -n "${DESKTOP_DIR:-}" ] && [ -z "${DESKTOP_KEEP:-}" ]; then rm -rf "$DESKTOP_DIR"; fi
  return 0
}

screenshot() { import -window root "$1"; }

# The visible top-level windows of a process.
visible_windows_of() { xdotool search --onlyvisible --pid "$1" 2>/dev/null; }
window_title() { xprop -id "$1" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }
window_type() { xprop -id "$1" _NET_WM_WINDOW_TYPE; }

# main_window_of PID: the visible normal (non-dialog) window of the process,
# passing over 1 x 1 helper windows (the owner of a taskbar entry, say).
main_window_of() {
  local w
  for w in $(visible_windows_of "$1"); do
    window_type "$w" | grep -q DIALOG && continue
    xwininfo -id "$w" | grep -q 'Width: 1$' && continue
    echo "$w"
    return 0
  done
  return 1
}
# dialog_of PID [TITLE]: its visible dialog, or failing a dialog type (Wine
# gives message boxes none) its visible window of that title.
dialog_of() {
  local w
  for w in $(visible_windows_of "$1"); do
    if window_type "$w" | grep -q DIALOG || { [ -n "${2:-}" ] && [ "$(window_title "$w")" = "$2" ] &&
         ! xwininfo -id "$w" | grep -q 'Width: 1$'; }; then
      echo "$w"
      return 0
    fi
  done
  return 1
}

# outer_geometry WINDOW: "left top width height" of the frame, title bar included.
outer_geometry() {
  local info extents l r t b x y w h
  info=$(xwininfo -id "$1")
  x=$(sed -n 's/.*Absolute upper-left X: *\(-\?[0-9]*\).*/\1/p' <<<"$info")
  y=$(sed -n 's/.*Absolute upper-left Y: *\(-\?[0-9]*\).*/\1/p' <<<"$info")
  w=$(sed -n 's/.*Width: *\([0-9]*\).*/\1/p' <<<"$info")
  h=$(sed -n 's/.*Height: *\([0-9]*\).*/\1/p' <<<"$info")
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ' ')
  IFS=, read -r l r t b <<<"${extents:-0,0,0,0}"
  echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}
outer_height() { outer_geometry "$1" | cut -d' ' -f4; }
