#!/usr/bin/env bash
# Hostile and broken input, end to end: one row per kind of damage to
# dorvin.txt, dorvin.ini or the program folder. Each row checks the box the
# user sees (its text, copied as a user would), that the program neither
# crashes nor hangs, that the window still works where it should, and that
# dorvin.ini is whole afterwards. The program folder of every row has a
# space and Japanese characters in its path.
# Usage: input.sh ROW PROGRAM SCREENSHOT_DIR
set -euo pipefail
case_name=$1 program=$2 shots=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/lib/desktop.sh"
source "$here/e2e.sh"

readonly bad_line_box="行頭は必ず* or +で始まる必要があります:"
readonly double_byte_box="初期ファイルに全角文字が含まれています!"
readonly missing_box=$'dorvin.txtが見つかりません。\ndorvin.exeと同じフォルダ内に準備してください。'
readonly timetable=$'+5\r\n*7,05,20,41\r\n*8,00,30\r\n'
readonly at_7_40="2026-12-15 07:40:00"

# The text of a message box, selected and copied with the mouse and keys.
box_text() {
  local width
  width=$(xwininfo -id "$1" | sed -n 's/.*Width: *\([0-9]*\).*/\1/p')
  timeout 5 xdotool windowactivate --sync "$1" 2>/dev/null || true
  xdotool mousemove --window "$1" $((width * 3 / 5)) 20 click 1
  xdotool key ctrl+a ctrl+c
  timeout 2 xclip -o -selection clipboard 2>/dev/null
}
box_text_starts_with() { [[ "$(box_text "$1")" == "$2"* ]]; }

# expect_box TEXT [exact]: a box of this program, titled with its name, that
# shows TEXT (or begins with it); dismissed with Return.
expect_box() {
  wait_until "a box" dialog_of "$E2E_PID"
  local box
  box=$(dialog_of "$E2E_PID")
  expect_eq "box title" "dorvin" "$(window_title "$box")"
  WAIT_SOFT=1 wait_until "the box to read «$1»" box_text_starts_with "$box" "$1" ||
    fail "box text: «$(box_text "$box")»"
  [ "${2:-}" != exact ] || expect_eq "box text" "$1" "$(box_text "$box")"
  e2e_screenshot box
  press_return_in "$box"
  wait_until "the box to go" bash -c "! xwininfo -id $box | grep -q IsViewable"
}

# The program ends by itself, cleanly, without writing dorvin.ini.
expect_end_without_save() {
  expect_clean_exit
  [ ! -e "$E2E_FOLDER/dorvin.ini" ] || fail "dorvin.ini was written"
}

# The countdown window comes up on the screen and shows TITLE.
expect_countdown() {
  wait_until "the countdown window" main_window_of "$E2E_PID"
  E2E_WINDOW=$(main_window_of "$E2E_PID")
  DESKTOP_TIMEOUT=${2:-$DESKTOP_TIMEOUT} wait_until "the title «$1»" title_is "$1"
  local left top width height
  read -r left top width height <<<"$(outer_geometry "$E2E_WINDOW")"
  (( left < 1280 && left + width > 0 && top < 800 && top + 27 > 0 )) ||
    fail "window off the screen at $left,$top"
}

# After a failed load the window stays, titled "計算中...", until the first
# tick finds nothing; "Go!" still folds it.
expect_idle_window() {
  expect_countdown "計算中..."
  DESKTOP_TIMEOUT=40 wait_until "the first tick" title_is "見つかりませんでした"
  click_go
  wait_until "the window to fold" outer_height_is 27
}

# Closed by the user, the program ends cleanly and leaves a whole
# dorvin.ini: three decimal lines, the last one a threshold index.
close_and_expect_whole_ini() {
  e2e_screenshot
  close_window
  expect_clean_exit
  LC_ALL=C grep -qzxP -- '-?[0-9]+\r\n-?[0-9]+\r\n(-1|[0-3])\r\n' "$E2E_FOLDER/dorvin.ini" ||
    fail "dorvin.ini: $(cat -A "$E2E_FOLDER/dorvin.ini")"
  [ ! -e "$E2E_FOLDER/dorvin.ini.new" ] || fail "dorvin.ini.new left behind"
}

# File permissions do not hold for root: the rows that need a file or
# folder the program may not touch run it as an unprivileged user.
run_as_unprivileged() {
  chmod 755 "$E2E_FOLDER" "$E2E_FOLDER/$E2E_EXE"
  if [ "$(id -u)" -eq 0 ]; then
    E2E_AS_USER=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
  fi
}

timetable_row() {
  e2e_setup
  printf '%s' "$1" >"$E2E_FOLDER/dorvin.txt"
}
settings_row() {
  e2e_setup
  printf '%s' "$timetable" >"$E2E_FOLDER/dorvin.txt"
  printf -- "$1" >"$E2E_FOLDER/dorvin.ini"
}

case $case_name in
  random)
    # Random bytes: which check speaks first follows from the bytes, as the
    # rules read: the text ends at the first zero byte, a later line that
    # starts with anything but "*" or "+" is refused first, then any lead
    # byte of a double-byte character.
    e2e_setup
    head -c 65536 /dev/urandom >"$E2E_FOLDER/dorvin.txt"
    text_end=$(od -An -v -tu1 -w1 "$E2E_FOLDER/dorvin.txt" | awk '$1 == 0 && !end { end = NR } END { if (end) print end - 1 }')
    head -c "${text_end:-65536}" "$E2E_FOLDER/dorvin.txt" | tr '\r' '\n' >"$E2E_FOLDER.text"
    e2e_start_program "$at_7_40"
    if LC_ALL=C awk 'NR > 1 && $0 != "" && !/^[*+]/ { bad = 1; exit } END { exit !bad }' \
         "$E2E_FOLDER.text"; then
      echo "random: a refused line"
      expect_box "$bad_line_box"$'\n'
      expect_end_without_save
    elif LC_ALL=C grep -q $'[\x81-\x9f\xe0-\xfc]' "$E2E_FOLDER.text"; then
      echo "random: a double-byte character"
      expect_box "$double_byte_box" exact
      expect_idle_window
      close_and_expect_whole_ini
    else
      echo "random: read as a timetable"
      wait_until "the countdown window" main_window_of "$E2E_PID"
      E2E_WINDOW=$(main_window_of "$E2E_PID")
      wait_until "a computed title" bash -c "xprop -id $E2E_WINDOW _NET_WM_NAME | grep -q '\"\(次\|ダッシュ\|見つかり\)'"
      close_and_expect_whole_ini
    fi
    rm -f "$E2E_FOLDER.text"
    ;;
  huge)
    # 50 MB: a free first line of kilobyte words, then the timetable.
    e2e_setup
    awk 'BEGIN { w = sprintf("%1000s", ""); gsub(/ /, "w", w)
                 for (i = 0; i < 50000; i++) printf "%s ", w }' >"$E2E_FOLDER/dorvin.txt"
    printf '\r\n%s' "$timetable" >>"$E2E_FOLDER/dorvin.txt"
    e2e_start_program "$at_7_40"
    expect_countdown "次8:00(あと15分)" 60
    close_and_expect_whole_ini
    ;;
  nul)
    # A zero byte ends the text: what follows it is never read.
    timetable_row "$timetable"
    printf '\0Bus 12\r\n全角\r\n' >>"$E2E_FOLDER/dorvin.txt"
    e2e_start_program "$at_7_40"
    expect_countdown "次8:00(あと15分)"
    close_and_expect_whole_ini
    ;;
  cr-only)
    timetable_row $'Bus 12\r+5\r*7,05,20,41\r*8,00,30\r'
    e2e_start_program "$at_7_40"
    expect_countdown "次8:00(あと15分)"
    close_and_expect_whole_ini
    ;;
  mixed-ends)
    timetable_row $'Bus 12\r\n+5\r*7,05,20,41\n\n*8,00,30'
    e2e_start_program "$at_7_40"
    expect_countdown "次8:00(あと15分)"
    close_and_expect_whole_ini
    ;;
  long-line)
    # One hour line of a megabyte: its last minute is still found.
    e2e_setup
    awk 'BEGIN { printf "+5\r\n*7"; for (i = 0; i < 333333; i++) printf ",05"; printf ",50\r\n" }' \
      >"$E2E_FOLDER/dorvin.txt"
    e2e_start_program "$at_7_40"
    expect_countdown "次7:50(あと5分)"
    close_and_expect_whole_ini
    ;;
  full-width)
    timetable_row "$timetable"
    printf '*9,００\r\n' | iconv -f UTF-8 -t CP932 >>"$E2E_FOLDER/dorvin.txt"
    e2e_start_program "$at_7_40"
    expect_box "$double_byte_box" exact
    expect_idle_window
    close_and_expect_whole_ini
    ;;
  katakana)
    # Half-width katakana are single bytes and pass.
    e2e_setup
    { printf 'ﾊﾞｽ 12\r\n' | iconv -f UTF-8 -t CP932; printf '%s' "$timetable"; } >"$E2E_FOLDER/dorvin.txt"
    e2e_start_program "$at_7_40"
    expect_countdown "次8:00(あと15分)"
    close_and_expect_whole_ini
    ;;
  directory)
    # A folder named dorvin.txt is no timetable.
    e2e_setup
    mkdir "$E2E_FOLDER/dorvin.txt"
    e2e_start_program "$at_7_40"
    expect_box "$missing_box" exact
    expect_end_without_save
    ;;
  unreadable)
    timetable_row "$timetable"
    run_as_unprivileged
    chmod 000 "$E2E_FOLDER/dorvin.txt"
    chmod 777 "$E2E_FOLDER"
    e2e_start_program "$at_7_40"
    expect_box "Cannot open file: $E2E_FOLDER/dorvin.txt (Permission denied)" exact
    expect_idle_window
    close_and_expect_whole_ini
    ;;
  readonly-folder)
    # Nothing can be written beside the program: closing says so, and the
    # old dorvin.ini stays as it was.
    settings_row '300\r\n200\r\n1\r\n'
    run_as_unprivileged
    chmod 644 "$E2E_FOLDER/dorvin.txt" "$E2E_FOLDER/dorvin.ini"
    e2e_start_program "$at_7_40"
    expect_countdown "次8:00(あと15分)"
    xdotool windowmove "$E2E_WINDOW" 400 300
    e2e_screenshot
    close_window
    expect_box "Cannot create file: $E2E_FOLDER/dorvin.ini.new (Permission denied)" exact
    expect_clean_exit
    ini_is '300\r\n200\r\n1\r\n' || fail "dorvin.ini: $(cat -A "$E2E_FOLDER/dorvin.ini")"
    [ -z "$(ls "$E2E_FOLDER" | grep -v -x -e dorvin -e dorvin.txt -e dorvin.ini)" ] ||
      fail "files left: $(ls "$E2E_FOLDER")"
    ;;
  ini-text)
    settings_row 'left\r\n171\r\n2\r\n'
    e2e_start_program "$at_7_40"
    expect_box $'dorvin.ini 1行目が整数ではありません。直すか、dorvin.iniを削除してください:\nleft' exact
    expect_countdown "次8:00(あと15分)"
    close_and_expect_whole_ini
    ;;
  ini-short)
    settings_row '202\r\n171\r\n'
    e2e_start_program "$at_7_40"
    expect_box "dorvin.ini 3行目がありません。直すか、dorvin.iniを削除してください。" exact
    expect_countdown "次8:00(あと15分)"
    close_and_expect_whole_ini
    ;;
  ini-empty)
    settings_row ''
    e2e_start_program "$at_7_40"
    expect_box "dorvin.ini 1行目がありません。直すか、dorvin.iniを削除してください。" exact
    expect_countdown "次8:00(あと15分)"
    close_and_expect_whole_ini
    ;;
  ini-overflow)
    settings_row '99999999999\r\n171\r\n2\r\n'
    e2e_start_program "$at_7_40"
    expect_box $'dorvin.ini 1行目が整数ではありません。直すか、dorvin.iniを削除してください:\n99999999999' exact
    expect_countdown "次8:00(あと15分)"
    close_and_expect_whole_ini
    ;;
  ini-far)
    # The largest numbers there are: pulled back onto the screen.
    settings_row '2147483647\r\n2147483647\r\n3\r\n'
    e2e_start_program "$at_7_40"
    expect_countdown "次8:00(あと15分)"
    close_and_expect_whole_ini
    ;;
  ini-negative)
    settings_row '-2147483648\r\n-500\r\n-1\r\n'
    e2e_start_program "$at_7_40"
    expect_countdown "次8:00(あと15分)"
    close_and_expect_whole_ini
    ;;
  ini-hex)
    # Hexadecimal is a number too, and is written back in decimal.
    settings_row '$CA\r\n0xAB\r\n2\r\n'
    e2e_start_program "$at_7_40"
    expect_countdown "次8:00(あと15分)"
    close_and_expect_whole_ini
    ini_is '202\r\n171\r\n2\r\n' || fail "dorvin.ini: $(cat -A "$E2E_FOLDER/dorvin.ini")"
    ;;
  ini-index)
    # A threshold index that names no entry.
    settings_row '202\r\n171\r\n7\r\n'
    e2e_start_program "$at_7_40"
    expect_countdown "次8:00(あと15分)"
    close_and_expect_whole_ini
    ;;
  ini-binary)
    settings_row ''
    head -c 4096 /dev/urandom >"$E2E_FOLDER/dorvin.ini"
    e2e_start_program "$at_7_40"
    expect_box "dorvin.ini "
    expect_countdown "次8:00(あと15分)"
    close_and_expect_whole_ini
    ;;
  *)
    echo "unknown row $case_name" >&2
    exit 2
    ;;
esac
