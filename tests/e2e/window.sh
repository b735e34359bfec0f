#!/usr/bin/env bash
# End-to-end cases of the countdown window: the real program on Xvfb under
# openbox, its clock set with libfaketime, its title read as the window
# manager sees it. Usage: window.sh CASE PROGRAM SCREENSHOT_DIR [EXPECTED_TITLES]
set -euo pipefail
case_name=$1 program=$2 shots=$3 expected_titles=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/lib/desktop.sh"
source "$here/e2e.sh"

case $case_name in
  title)
    e2e_setup
    printf '+5\r\n*7,05,20,41\r\n*8,00,30\r\n' >"$E2E_FOLDER/dorvin.txt"
    e2e_start "2026-12-15 07:40:00"
    wait_until "the first title" title_is "次8:00(あと15分)"
    # The program fits its frame to the outer size once the window manager
    # has told it the frame's extents.
    WAIT_SOFT=1 wait_until "the outer geometry" outer_geometry_is "202 171 150 55" ||
      fail "outer geometry: $(outer_geometry "$E2E_WINDOW")"
    xprop -id "$E2E_WINDOW" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "not always on top"
    # The program's own icon, in each of its sizes (32, 64 and 128 pixels).
    icon_values=$(xprop -id "$E2E_WINDOW" -notype 32c _NET_WM_ICON | tr -cd ',' | wc -c)
    expect_eq "icon values" $(((2 + 32 * 32) + (2 + 64 * 64) + (2 + 128 * 128) - 1)) "$icon_values"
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
    expect_clean_exit
    [ ! -e "$E2E_FOLDER/dorvin.ini" ] || fail "dorvin.ini was written"
    ;;
  tray)
    # Folded with "10分以上": hidden while 11 minutes are left, back at 10.
    e2e_setup --tray
    printf '+1\r\n*8,00\r\n' >"$E2E_FOLDER/dorvin.txt"
    printf '202\r\n171\r\n2\r\n' >"$E2E_FOLDER/dorvin.ini"
    e2e_start "2026-12-15 07:48:52"
    wait_until "the first title" title_is "次8:00(あと11分)"
    click_go
    wait_until "the window to leave the screen" window_unmapped "$E2E_WINDOW"
    wait_until "the icon in the notification area" tray_icon_of "$E2E_PID"
    ! listed_as_client "$E2E_WINDOW" || fail "the hidden window still has a taskbar entry"
    wait_until "the icon to be drawn" shows_picture "$(tray_icon_of "$E2E_PID")"
    e2e_screenshot in-tray
    # The first tick after 7:49 finds 10 minutes left.
    wait_until "the window to come back" window_mapped "$E2E_WINDOW"
    wait_until "the icon to go" no_tray_icon
    wait_until "the taskbar entry to come back" listed_as_client "$E2E_WINDOW"
    title_is "次8:00(あと10分)" || fail "title: $(window_title "$E2E_WINDOW")"
    expect_eq "folded height" 27 "$(outer_height "$E2E_WINDOW")"
    e2e_screenshot back
    ;;
  doubleclick)
    e2e_setup --tray
    printf '+1\r\n*8,00\r\n' >"$E2E_FOLDER/dorvin.txt"
    e2e_start "2026-12-15 07:40:00"
    wait_until "the first title" title_is "次8:00(あと19分)"
    choose_threshold 2
    click_go
    wait_until "the icon in the notification area" tray_icon_shown
    wait_until "the window to leave the screen" window_unmapped "$E2E_WINDOW"
    e2e_screenshot in-tray
    double_click_tray_icon
    wait_until "the window to come back" window_mapped "$E2E_WINDOW"
    wait_until "the unfolded height" outer_height_is 55
    wait_until "the icon to go" no_tray_icon
    e2e_screenshot back
    close_window
    wait_until "the program to end" program_ended
    ini_is '202\r\n171\r\n0\r\n' || fail "dorvin.ini: $(cat -A "$E2E_FOLDER/dorvin.ini")"
    ;;
  notray)
    # No notification area: folding with a threshold keeps the window on screen.
    e2e_setup
    printf '+1\r\n*8,00\r\n' >"$E2E_FOLDER/dorvin.txt"
    printf '202\r\n171\r\n2\r\n' >"$E2E_FOLDER/dorvin.ini"
    e2e_start "2026-12-15 07:40:00"
    wait_until "the first title" title_is "次8:00(あと19分)"
    click_go
    wait_until "the window to fold" outer_height_is 27
    window_mapped "$E2E_WINDOW" || fail "the window left the screen"
    e2e_screenshot
    ;;
  settings)
    # Closed through the window manager, the position and threshold come back.
    e2e_setup
    printf '+5\r\n*7,05,20,41\r\n*8,00,30\r\n' >"$E2E_FOLDER/dorvin.txt"
    e2e_start "2026-12-15 07:40:00"
    wait_until "the first title" title_is "次8:00(あと15分)"
    choose_threshold 2
    xdotool windowmove "$E2E_WINDOW" 400 300
    wait_until "the window to move" bash -c "xwininfo -id $E2E_WINDOW | grep -q 'Absolute upper-left X:  *40[0-9]'"
    read -r left top _ <<<"$(outer_geometry "$E2E_WINDOW")"
    close_window
    wait_until "the program to end" program_ended
    ini_is "$left\r\n$top\r\n2\r\n" || fail "dorvin.ini: $(cat -A "$E2E_FOLDER/dorvin.ini")"
    rm -f "$E2E_FOLDER/dorvin.ini.new"
    e2e_start "2026-12-15 07:41:00"
    wait_until "the first title" title_is "次8:00(あと14分)"
    read -r left2 top2 _ <<<"$(outer_geometry "$E2E_WINDOW")"
    expect_eq "restored position" "$left $top" "$left2 $top2"
    e2e_screenshot restored
    close_window
    wait_until "the program to end" program_ended
    ini_is "$left\r\n$top\r\n2\r\n" || fail "threshold not restored: $(cat -A "$E2E_FOLDER/dorvin.ini")"
    ;;
  killsave)
    # Killed at random moments while saving, the file is always whole.
    e2e_setup
    printf '+5\r\n*7,05,20,41\r\n*8,00,30\r\n' >"$E2E_FOLDER/dorvin.txt"
    old='5000\r\n3000\r\n7\r\n'
    new='1130\r\n700\r\n-1\r\n'
    runs=${KILLSAVE_RUNS:-30} olds=0 news=0
    for ((run = 0; run < runs; run++)); do
      printf "$old" >"$E2E_FOLDER/dorvin.ini"
      e2e_start "2026-12-15 07:40:00"
      wait_until "the first title" title_is "次8:00(あと15分)"
      # Drawn, so that start-up is over and the save alone is being timed.
      wait_until "the window's controls to be drawn" shows_picture "$E2E_WINDOW"
      kill -TERM "$E2E_PID"  # saves, as at log-off
      # From at once to a few milliseconds: before, during and after the save.
      (( RANDOM % 4 == 0 )) || sleep "0.00$((RANDOM % 6))$((RANDOM % 10))"
      kill -KILL "$E2E_PID" 2>/dev/null || true
      wait "$E2E_PID" 2>/dev/null || true
      if ini_is "$old"; then olds=$((olds + 1))
      elif ini_is "$new"; then news=$((news + 1))
      else fail "run $run left dorvin.ini as: $(cat -A "$E2E_FOLDER/dorvin.ini")"
      fi
    done
    echo "killsave: $runs runs, old file kept $olds times, new file $news times"
    (( news > 0 )) || fail "the save never completed: the test proved nothing"
    ;;
  files)
    # Every file the program touches, as strace sees it, through start-up,
    # a fold into the notification area, a double click back and a close.
    # Its own folder gives only dorvin.txt and dorvin.ini (written through
    # dorvin.ini.new); everything else it opens is read-only system data of
    # the libraries and the toolkit. It is started from a folder holding
    # another dorvin.txt, with a home folder of its own that must stay empty.
    e2e_setup --tray
    printf '+5\r\n*7,05,20,41\r\n*8,00,30\r\n' >"$E2E_FOLDER/dorvin.txt"
    printf '202\r\n171\r\n2\r\n' >"$E2E_FOLDER/dorvin.ini"
    decoy=$(mktemp -d /tmp/dorvin-decoy.XXXXXX)
    printf '+1\r\n*7,59\r\n' >"$decoy/dorvin.txt"
    export HOME="$decoy/home"
    mkdir "$HOME"
    # A session bus address that leads nowhere, as on a desktop with a bus:
    # no bus daemon is started on the program's behalf.
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$DESKTOP_DIR/no-bus"
    trace=$E2E_FOLDER.strace
    E2E_RUNNER=(strace -f -qq -e trace=%file -e signal=none -o "$trace")
    E2E_CWD=$decoy e2e_start_program "2026-12-15 07:40:00"
    wait_until "the program under strace" grep -q . "/proc/$E2E_PID/task/$E2E_PID/children"
    traced=$(cat "/proc/$E2E_PID/task/$E2E_PID/children")
    wait_until "the countdown window" main_window_of "$traced"
    E2E_WINDOW=$(main_window_of "$traced")
    wait_until "the first title" title_is "次8:00(あと15分)"
    click_go
    wait_until "the window to leave the screen" window_unmapped "$E2E_WINDOW"
    wait_until "the icon in the notification area" tray_icon_shown
    double_click_tray_icon
    wait_until "the window to come back" window_mapped "$E2E_WINDOW"
    close_window
    expect_clean_exit
    ini_is '202\r\n171\r\n0\r\n' || fail "dorvin.ini: $(cat -A "$E2E_FOLDER/dorvin.ini")"

    calls=$E2E_FOLDER.calls
    # One line per call that names a path: "result<TAB>call<TAB>path...".
    sed -n 's/^[0-9]*  *\([a-z0-9_]*\)(\(.*\)) *= \(-\?[0-9]*\).*/\3\t\1\t\2/p' "$trace" >"$calls"
    (( $(wc -l <"$calls") > 100 )) || { cp "$trace" "$shots/files.strace"; fail "strace saw almost nothing ($(wc -l <"$calls") calls of $(wc -l <"$trace") lines; the trace is in $shots)"; }
    bad=$(awk -F'\t' -v folder="$E2E_FOLDER/" -v runtime="$XDG_RUNTIME_DIR" -v fontcache="$HOME/.cache/fontconfig" '
      function octal_to_bytes(s,   out, i, c) {   # strace prints bytes >= 0x80 as \ooo
        out = ""
        for (i = 1; i <= length(s); i++) {
          c = substr(s, i, 1)
          if (c == "\\" && substr(s, i + 1, 3) ~ /^[0-7][0-7][0-7]$/) {
            out = out sprintf("%c", (substr(s, i + 1, 1) * 64) + (substr(s, i + 2, 1) * 8) + substr(s, i + 3, 1)); i += 3
          } else out = out c
        }
        return out
      }
      {
        result = $1; call = $2; args = $3
        n = 0; delete paths
        while (match(args, /"([^"\\]|\\.)*"/)) {
          paths[++n] = octal_to_bytes(substr(args, RSTART + 1, RLENGTH - 2)); args = substr(args, RSTART + RLENGTH)
        }
        if (n == 0) next
        if (call ~ /^readlink/) n = 1   # the second text is what the link holds
        writes = call ~ /^(rename|renameat2?|unlink|unlinkat|mkdir|mkdirat|rmdir|link|linkat|symlink|symlinkat|truncate|chmod|fchmodat|chown|fchownat|utimensat|creat)$/ ||
                 (call ~ /^open/ && $3 ~ /O_WRONLY|O_RDWR|O_CREAT|O_TRUNC/)
        for (i = 1; i <= n; i++) {
          p = paths[i]
          if ((call == "execve" && i > 1) || p == "") continue   # arguments; a call on an open file
          if (p !~ /^\//) { print "relative path: " $0; continue }
          if (p == folder || p "/" == folder) continue   # the folder itself, synced after a save
          if (index(p, folder) == 1) {
            name = substr(p, length(folder) + 1)
            if (writes && result >= 0 && name != "dorvin.ini.new" && !(call ~ /^rename/ && name == "dorvin.ini"))
              print "writes in its folder: " $0
            else if (result >= 0 && name != "dorvin" && name != "dorvin.txt" && name != "dorvin.ini" && name != "dorvin.ini.new")
              print "another file in its folder: " $0
            else if (result < 0 && name != "dorvin" && name != "dorvin.ini" && name != "dorvin.ini.new")
              looked[name] = 1   # the toolkit looking for its own files (qt.conf, plugins)
            continue
          }
          # The fake clock of the test keeps its state in /dev/shm; the font
          # library refreshes its caches where it finds them stale.
          if (writes && result >= 0 && p != "/dev/null" && p !~ /^\/dev\/shm\/(sem\.)?faketime_/ &&
              p !~ /^\/var\/cache\/fontconfig\// && index(p, fontcache) != 1) {
            print "writes outside its folder: " $0; continue
          }
          if (result < 0) continue
          if (p ~ /^\/(usr|etc|lib|lib64|proc|sys|dev|run)\// || p ~ /^\/var\/cache\/fontconfig(\/|$)/ ||
              index(p, fontcache) == 1 ||
              p == "/var/lib/dbus/machine-id" || p == "/etc/machine-id" || index(p, runtime) == 1) continue
          print "reads outside the system: " $0
        }
      }
      END { for (name in looked) print "looked for, not found, in its folder: " name > "/dev/stderr" }' "$calls" 2>"$E2E_FOLDER.looked")
    [ -z "$bad" ] || fail "$(printf '%s\n' "$bad" | head -n 20)"
    rm -rf "$HOME/.cache/fontconfig"; rmdir "$HOME/.cache" 2>/dev/null || true
    [ -z "$(ls -A "$HOME")" ] || fail "wrote into its home folder: $(ls -A "$HOME")"
    grep -q "$decoy/dorvin.txt" "$trace" && fail "looked at dorvin.txt in the current folder"
    echo "files: $(wc -l <"$calls") calls named a path; those in its own folder:"
    grep -F ".${E2E_FOLDER##*.}/" "$calls" | cut -f1-3 | grep -v '^-1' |
      sed "s|\"[^\"]*\.${E2E_FOLDER##*.}/|\"<its folder>/|g; s/^/  /"
    sort "$E2E_FOLDER.looked"
    rm -rf "$decoy" "$calls" "$trace" "$E2E_FOLDER.looked"
    ;;
  archive)
    # The Linux archive, unpacked as a user would into a folder with a space
    # and Japanese in its path, started once through its own desktop entry.
    archive=$program program=/dev/null
    e2e_setup
    tar xzf "$archive" -C "$E2E_FOLDER" --strip-components=1
    source "$here/../package/layout.sh"
    problem=$(program_folder_problem "$E2E_FOLDER" "$here/../../app/sample/dorvin.txt")
    [ -z "$problem" ] || fail "the archive: $problem"
    # The Exec line as a desktop would run it: its escapes undone, %k the
    # entry's own path.
    exec_line=$(sed -n 's/^Exec=//p' "$E2E_FOLDER/dorvin.desktop")
    exec_line=${exec_line//\\\\/\\}
    exec_line=${exec_line//%k/$(printf '%q' "$E2E_FOLDER/dorvin.desktop")}
    E2E_COMMAND=(bash -c "exec $exec_line")
    e2e_start_program "2026-12-15 07:40:00"
    wait_until "the countdown window" main_window_of "$E2E_PID"
    E2E_WINDOW=$(main_window_of "$E2E_PID")
    # The sample at 7:40, five minutes' walk: the 7:47 is the next one reachable.
    wait_until "the first title" title_is "次7:47(あと2分)"
    e2e_screenshot
    close_window
    expect_clean_exit
    ini_is '202\r\n171\r\n-1\r\n' || fail "dorvin.ini: $(cat -A "$E2E_FOLDER/dorvin.ini")"
    ;;
  soak)
    # A whole day on a clock SOAK_RATE times as fast (monotonic time and
    # timer waits included), folded with "10分以上" so that the window goes
    # into the notification area and back at every departure. Every title
    # the window manager saw must be the engine's answer for a minute of
    # that day, in order, and memory must stay flat.
    rate=${SOAK_RATE:-720}
    e2e_setup --tray
    cp "$here/../../app/sample/dorvin.txt" "$E2E_FOLDER/dorvin.txt"
    printf '202\r\n171\r\n2\r\n' >"$E2E_FOLDER/dorvin.ini"
    # The engine's titles from midnight on, with two hours to spare for a
    # run that ends a little late: one line per change.
    "$expected_titles" "$E2E_FOLDER/" 0 0 $((26 * 60)) | uniq >"$E2E_FOLDER.expected"
    e2e_start_program "2026-12-15 00:00:00" "$rate"
    started=$(date +%s.%N)
    wait_until "the countdown window" main_window_of "$E2E_PID"
    E2E_WINDOW=$(main_window_of "$E2E_PID")
    xprop -spy -id "$E2E_WINDOW" _NET_WM_NAME >"$E2E_FOLDER.seen" &
    spy=$!
    wait_until "a computed title" bash -c "grep -q '\"次' '$E2E_FOLDER.seen'"
    wait_until "the window's controls to be drawn" shows_picture "$E2E_WINDOW"
    rss_start=$(awk '/^VmRSS/ { print $2 }' "/proc/$E2E_PID/status")
    click_go
    wait_until "the icon in the notification area" tray_icon_shown
    e2e_screenshot in-tray
    day_done() { awk -v s="$started" -v r="$rate" -v now="$(date +%s.%N)" 'BEGIN { exit !((now - s) * r >= 86400 + 60) }'; }
    until day_done; do
      kill -0 "$E2E_PID" 2>/dev/null || fail "the program ended during the day"
      sleep 0.2
    done
    rss_end=$(awk '/^VmRSS/ { print $2 }' "/proc/$E2E_PID/status")
    rss_peak=$(awk '/^VmHWM/ { print $2 }' "/proc/$E2E_PID/status")
    kill "$spy"; wait "$spy" 2>/dev/null || true
    e2e_screenshot end
    kill -TERM "$E2E_PID"
    wait "$E2E_PID" || fail "exit status $? after the day"
    E2E_PID= E2E_WINDOW=
    sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p' "$E2E_FOLDER.seen" | uniq |
      grep -v -x -e '計算中...' -e '計算中...徒歩5分' >"$E2E_FOLDER.titles"
    # Each title seen must come, in order, from the engine's list; prints
    # how many of the first day's changes were seen.
    wanted=$(( $("$expected_titles" "$E2E_FOLDER/" 0 0 1441 | uniq | wc -l) ))
    if ! seen=$(awk -v day="$wanted" 'NR == FNR { want[++n] = $0; next }
          { while (i < n && want[++i] != $0) {}
            if (want[i] != $0) { print "not the engine'"'"'s, or out of order: " $0 > "/dev/stderr"; bad = 1; exit 1 }
            if (i <= day) seen++; last = i }
          END { if (bad) exit 1
                if (last < day) { print "the day ended early, at change " last > "/dev/stderr"; exit 1 }
                print seen }' "$E2E_FOLDER.expected" "$E2E_FOLDER.titles"); then
      cp "$E2E_FOLDER.titles" "$shots/soak-seen.txt"
      cp "$E2E_FOLDER.expected" "$shots/soak-expected.txt"
      fail "the titles do not follow the engine's (both lists in $shots)"
    fi
    echo "soak: x$rate, $seen of the day's $wanted titles seen, in order;" \
         "resident $rss_start kB after start, $rss_end kB after the day, peak $rss_peak kB"
    # Most changes are seen even on a busy machine; far fewer means the
    # ticks or the clock stalled.
    (( seen * 4 >= wanted * 3 )) || fail "only $seen of $wanted titles seen: the clock or the ticks lagged"
    (( rss_end <= rss_start + rss_start / 10 )) || fail "resident size grew from $rss_start to $rss_end kB"
    rm -f "$E2E_FOLDER.expected" "$E2E_FOLDER.seen" "$E2E_FOLDER.titles"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "e2e $case_name: passed"
