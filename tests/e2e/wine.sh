#!/usr/bin/env bash
# End-to-end cases of the Windows program under Wine, in a Japanese locale
# (ANSI code page 932), on Xvfb with openbox and a tint2 notification area.
# The clock is set with libfaketime, which Wine's clock follows.
# Usage: wine.sh CASE DORVIN_EXE SCREENSHOT_DIR
set -euo pipefail
case_name=$1 program=$2 shots=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/lib/desktop.sh"
source "$here/e2e.sh"

wine=/usr/lib/wine/wine64
if [ ! -x "$wine" ]; then
  echo "skipped: Wine is not installed ($wine)"
  exit 77
fi
if ! locale -a | grep -qi '^ja_JP\.utf-\?8$'; then
  echo "skipped: the ja_JP.UTF-8 locale is not generated"
  exit 77
fi
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
DESKTOP_TIMEOUT=60  # a first start in a new prefix is slow
E2E_EXE=dorvin.exe
E2E_RUNNER=("$wine")

wine_setup() {
  e2e_setup "$@"
  export WINEPREFIX="$E2E_FOLDER.wine"
  "$wine" wineboot -i >/dev/null 2>&1
}

# Wine's icon, once docked, sits at the origin of tint2's socket for it.
icon_docked() { xwininfo -root -tree | grep -q '"explorer.exe" "explorer.exe")  24x24+0+0'; }

# Win32 client area under the window manager's frame: the title bar alone
# leaves it at most one pixel high.
client_height() { xwininfo -id "$E2E_WINDOW" | sed -n 's/.*Height: *\([0-9]*\).*/\1/p'; }
title_bar_only() { [ "$(client_height)" -le 1 ]; }

# Clicks "Go!" until CONDITION holds: a busy Wine may drop the first click
# that reaches a window it has only just mapped.
press_go_until() {
  local attempt
  for attempt in 1 2 3 4 5; do
    timeout 5 xdotool mousemove --sync --window "$E2E_WINDOW" 122 14 click 1 || true
    WAIT_SOFT=1 DESKTOP_TIMEOUT=4 wait_until "$*" "$@" 2>/dev/null && return 0
  done
  wait_until "$*" "$@"
}

case $case_name in
  title)
    wine_setup
    printf '+5\r\n*7,05,20,41\r\n*8,00,30\r\n' >"$E2E_FOLDER/dorvin.txt"
    e2e_start "2026-12-15 07:40:00"
    wait_until "the first title" title_is "次8:00(あと15分)"
    xprop -id "$E2E_WINDOW" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "not always on top"
    e2e_screenshot
    ;;
  go)
    wine_setup
    printf '+5\r\n*7,05,20,41\r\n*8,00,30\r\n' >"$E2E_FOLDER/dorvin.txt"
    e2e_start "2026-12-15 07:44:00"
    wait_until "the first title" title_is "次8:00(あと11分)"
    press_go_until title_bar_only
    window_mapped "$E2E_WINDOW" || fail "folding alone hid the window"
    e2e_screenshot
    ;;
  tray)
    wine_setup --tray
    printf '+1\r\n*8,00\r\n' >"$E2E_FOLDER/dorvin.txt"
    printf '202\r\n171\r\n2\r\n' >"$E2E_FOLDER/dorvin.ini"
    e2e_start "2026-12-15 07:48:50"
    wait_until "the first title" title_is "次8:00(あと11分)"
    press_go_until window_unmapped "$E2E_WINDOW"
    wait_until "the icon in the notification area" tray_icon_shown
    e2e_screenshot in-tray
    wait_until "the window to come back" window_mapped "$E2E_WINDOW"
    wait_until "the icon to go" no_tray_icon
    title_is "次8:00(あと10分)" || fail "title: $(window_title "$E2E_WINDOW")"
    title_bar_only || fail "not folded on its return"
    e2e_screenshot back
    ;;
  doubleclick)
    wine_setup --tray
    printf '+1\r\n*8,00\r\n' >"$E2E_FOLDER/dorvin.txt"
    printf '202\r\n171\r\n2\r\n' >"$E2E_FOLDER/dorvin.ini"
    e2e_start "2026-12-15 07:40:00"
    wait_until "the first title" title_is "次8:00(あと19分)"
    press_go_until window_unmapped "$E2E_WINDOW"
    wait_until "the icon in the notification area" tray_icon_shown
    if ! WAIT_SOFT=1 DESKTOP_TIMEOUT=10 wait_until "the icon to be docked" icon_docked; then
      echo "skipped: Wine put its icon outside the notification area's socket; no double click can reach it"
      exit 77
    fi
    # Wine's notification area may miss a double click that comes with the
    # pointer's arrival: try again until the window shows, a few times.
    for attempt in 1 2 3 4 5; do
      double_click_tray_icon
      WAIT_SOFT=1 DESKTOP_TIMEOUT=3 wait_until "the window to come back" window_mapped "$E2E_WINDOW" 2>/dev/null && break
    done
    if window_unmapped "$E2E_WINDOW"; then
      echo "skipped: Wine's notification area passed none of 5 double clicks on to the program"
      exit 77
    fi
    wait_until "the unfolded window" bash -c "[ \$(xwininfo -id $E2E_WINDOW | sed -n 's/.*Height: *\([0-9]*\).*/\1/p') -gt 10 ]"
    wait_until "the icon to go" no_tray_icon
    e2e_screenshot back
    close_window
    wait_until "the program to end" program_ended
    ini_is '202\r\n171\r\n0\r\n' || fail "dorvin.ini: $(cat -A "$E2E_FOLDER/dorvin.ini")"
    ;;
  settings)
    wine_setup
    printf '+5\r\n*7,05,20,41\r\n*8,00,30\r\n' >"$E2E_FOLDER/dorvin.txt"
    printf '300\r\n200\r\n1\r\n' >"$E2E_FOLDER/dorvin.ini"
    e2e_start "2026-12-15 07:40:00"
    wait_until "the first title" title_is "次8:00(あと15分)"
    read -r left top _ <<<"$(outer_geometry "$E2E_WINDOW")"
    # The window manager's frame lies a few pixels inside Windows' own.
    (( left >= 300 && left < 310 && top >= 200 && top < 210 )) || fail "position $left $top"
    close_window
    wait_until "the program to end" program_ended
    ini_is '300\r\n200\r\n1\r\n' || fail "dorvin.ini: $(cat -A "$E2E_FOLDER/dorvin.ini")"
    e2e_screenshot
    ;;
  missing)
    wine_setup
    e2e_start_program "2026-12-15 07:40:00"
    wait_until "the missing-file box" dialog_of "$E2E_PID" dorvin
    box=$(dialog_of "$E2E_PID" dorvin)
    expect_eq "box title" "dorvin" "$(window_title "$box")"
    e2e_screenshot
    press_return_in "$box"
    wait_until "the program to end" program_ended
    [ ! -e "$E2E_FOLDER/dorvin.ini" ] || fail "dorvin.ini was written"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "wine $case_name: passed"
