#!/usr/bin/env bash
# End-to-end cases of the countdown window: the real program on Xvfb under
# openbox, its clock set with libfaketime, its title read as the window
# manager sees it. Usage: window.sh CASE PROGRAM SCREENSHOT_DIR
set -euo pipefail
case_name=$1 program=$2 shots=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/lib/desktop.sh"
source "$here/e2e.sh"

case $case_name in
  title)
    e2e_setup
    printf '+5\r\n*7,05,20,41\r\n*8,00,30\r\n' >"$E2E_FOLDER/dorvin.txt"
    e2e_start "2026-12-15 07:40:00"
    wait_until "the first title" title_is "次8:00(あと15分)"
    read -r left top width height <<<"$(outer_geometry "$E2E_WINDOW")"
    expect_eq "outer geometry" "202 171 150 55" "$left $top $width $height"
    xprop -id "$E2E_WINDOW" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "not always on top"
    e2e_screenshot
    ;;
  go)
    e2e_setup
    printf '+5\r\n*7,05,20,41\r\n*8,00,30\r\n' >"$E2E_FOLDER/dorvin.txt"
    e2e_start "2026-12-15 07:44:00"
    wait_until "the first title" title_is "次8:00(あと11分)"
    xdotool mousemove --window "$E2E_WINDOW" 122 14 click 1
    wait_until "the window to fold" outer_height_is 27
    title_is "次8:00(あと11分)" || fail "title after Go!: $(window_title "$E2E_WINDOW")"
    e2e_screenshot
    ;;
  missing)
    e2e_setup
    e2e_start_program "2026-12-15 07:40:00"
    wait_until "the missing-file box" dialog_of "$E2E_PID"
    box=$(dialog_of "$E2E_PID")
    expect_eq "box title" "dorvin" "$(window_title "$box")"
    e2e_screenshot
    press_return_in "$box"
    wait_until "the program to end" program_ended
    wait "$E2E_PID" || fail "exit status $?"
    [ ! -e "$E2E_FOLDER/dorvin.ini" ] || fail "dorvin.ini was written"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "e2e $case_name: passed"
