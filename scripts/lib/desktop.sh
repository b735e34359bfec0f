# Helpers for running the countdown on a virtual desktop: Xvfb, openbox and,
# on request, a tint2 panel with a notification area, as the end-to-end
# driver starts them (tests/e2e/driver/desktop.py). Sourced, not run.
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

# The end-to-end driver, which holds the desktop: what starts each part and
# how to tell that it is up.
DESKTOP_DRIVER=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tests/e2e" && pwd)

# desktop_start [--tray] [WIDTHxHEIGHT]: starts the desktop, exports DISPLAY
# and XDG_RUNTIME_DIR. The driver keeps it up until desktop_stop, or until
# this shell is gone.
desktop_start() {
  local fifo display='' runtime=''
  fifo=$(mktemp -u /tmp/dorvin-desktop.XXXXXX)
  mkfifo "$fifo"
  DORVIN_E2E_TIMEOUT=$DESKTOP_TIMEOUT PYTHONPATH=$DESKTOP_DRIVER \
    /usr/bin/python3 -c 'import sys, driver; driver.serve_desktop(sys.argv[1:])' "$@" >"$fifo" &
  DESKTOP_PIDS+=($!)
  { read -r display && read -r runtime; } <"$fifo" || true
  rm -f "$fifo"
  if [[ $display != DISPLAY=* || $runtime != XDG_RUNTIME_DIR=* ]]; then
    echo "the virtual desktop did not start (see above)" >&2
    return 1
  fi
  export DISPLAY="${display#DISPLAY=}" XDG_RUNTIME_DIR="${runtime#XDG_RUNTIME_DIR=}"
  echo "desktop on $DISPLAY" >&2
}

desktop_stop() {
  local pid
  for ((i = ${#DESKTOP_PIDS[@]} - 1; i >= 0; i--)); do
    pid=${DESKTOP_PIDS[i]}
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  DESKTOP_PIDS=()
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
