# Shared steps of the end-to-end cases. Sourced after scripts/lib/desktop.sh;
# expects $case_name, $program and $shots.

fail() {
  echo "e2e $case_name: FAILED: $*" >&2
  [ -n "${DISPLAY:-}" ] && screenshot "$shots/$case_name-failed.png" 2>/dev/null || true
  exit 1
}
expect_eq() { [ "$2" = "$3" ] || fail "$1: expected «$2», got «$3»"; }

e2e_cleanup() {
  if [ -n "${E2E_PID:-}" ] && kill -0 "$E2E_PID" 2>/dev/null; then
    kill "$E2E_PID" 2>/dev/null || true
    wait "$E2E_PID" 2>/dev/null || true
  fi
  desktop_stop
  [ -n "${E2E_FOLDER:-}" ] && rm -rf "$E2E_FOLDER"
}

# A program folder of its own, with a space and Japanese in its path.
e2e_setup() {
  mkdir -p "$shots"
  trap e2e_cleanup EXIT
  desktop_start ${E2E_TRAY:+--tray}
  E2E_FOLDER=$(mktemp -d "/tmp/dorvin e2e 時刻表.XXXXXX")
  cp "$program" "$E2E_FOLDER/dorvin"
}

# e2e_start_program "YYYY-MM-DD hh:mm:ss" [faketime rate]: starts the program
# in its folder with its clock set (and sped up by the rate, x1 by default).
e2e_start_program() {
  local start=$1 rate=${2:-}
  (cd /tmp && FAKETIME="@$start${rate:+ x$rate}" FAKETIME_DONT_FAKE_MONOTONIC=1 \
     LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1 \
     QT_QPA_PLATFORM=xcb exec "$E2E_FOLDER/dorvin") >"$E2E_FOLDER.log" 2>&1 &
  E2E_PID=$!
}

e2e_start() {
  e2e_start_program "$@"
  wait_until "the countdown window" main_window_of "$E2E_PID"
  E2E_WINDOW=$(main_window_of "$E2E_PID")
}

e2e_screenshot() { screenshot "$shots/$case_name.png"; }

title_is() { [ "$(window_title "$E2E_WINDOW")" = "$1" ]; }
outer_height_is() { [ "$(outer_height "$E2E_WINDOW")" = "$1" ]; }
program_ended() { ! kill -0 "$E2E_PID" 2>/dev/null; }

# Gives the window the keyboard focus through the window manager, then
# presses Return there.
press_return_in() {
  xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1"
  xdotool key Return
}
