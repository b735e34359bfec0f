#!/usr/bin/env bash
# Start-up, memory and idle figures of the real countdown window on a
# virtual desktop (Xvfb, openbox, a tint2 notification area), side by side
# with a bare Qt window built with the same flags. Prints figures; judges
# nothing, as timings depend on the machine.
# Usage: window-benchmark.sh BUILD_DIR [RUNS] [startup|idle|all]
#   (a Release build with benchmarks). The idle minute counts only the
#   program's own CPU time and wake-ups, so it may run beside other work;
#   the start-ups want the machine quiet.
set -euo pipefail
build=$(cd "$1" && pwd) runs=${2:-15} part=${3:-all}
case $part in startup | idle | all) ;; *) echo "window-benchmark: no part '$part'" >&2; exit 2 ;; esac
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../scripts/lib/desktop.sh"

probe=$build/bench/startup_probe
bare=$build/bench/bare_qt_window
for f in "$build/app/dorvin" "$probe" "$bare"; do
  [ -x "$f" ] || { echo "window-benchmark: $f is missing; build $build first" >&2; exit 2; }
done

folder=$(mktemp -d /tmp/dorvin-benchmark.XXXXXX)
cleanup() {
  if [ -n "${program:-}" ] && kill -0 "$program" 2>/dev/null; then kill "$program"; wait "$program" || true; fi
  desktop_stop
  rm -rf "$folder"
}
trap cleanup EXIT
desktop_start --tray
cp "$build/app/dorvin" "$folder/dorvin"
# A departure two hours from now: the title always reads «次…», and more
# than 30 minutes are left for the whole run.
printf 'Benchmark\r\n+5\r\n*%d,00\r\n' $(( (10#$(date +%H) + 2) % 24 )) >"$folder/dorvin.txt"

figure() { cut -d' ' -f"$2" "$folder/$1.runs" | median; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

startup_figures() {
  # One untimed start each, so that all find the libraries and fonts cached.
  "$probe" "次" "$folder/dorvin" >/dev/null
  "$probe" "次" "$bare" >/dev/null
  : >"$folder/countdown.runs" >"$folder/bare.runs" >"$folder/text.runs"
  for ((i = 0; i < runs; i++)); do
    rm -f "$folder/dorvin.ini"
    "$probe" "次" "$folder/dorvin" >>"$folder/countdown.runs"
    "$probe" "次" "$bare" >>"$folder/bare.runs"
    "$probe" "次" "$bare" --text >>"$folder/text.runs"
  done

  echo "Start-up, from process start to the window on the screen with its first title (median of $runs runs):"
  echo "  countdown $(figure countdown 1) ms; bare Qt window $(figure bare 1) ms, ratio" \
       "$(ratio "$(figure countdown 1)" "$(figure bare 1)") (goal: under 1.2);" \
       "bare window with a line of Japanese $(figure text 1) ms, ratio" \
       "$(ratio "$(figure countdown 1)" "$(figure text 1)") (goal: at most 1.1)"
  local column
  for column in 2 3; do
    [ "$column" = 2 ] && when="when the title is on the screen" || when="a second later, everything drawn"
    echo "Peak resident size, $when (median of $runs runs):"
    echo "  countdown $(figure countdown $column) kB; bare Qt window $(figure bare $column) kB, ratio" \
         "$(ratio "$(figure countdown $column)" "$(figure bare $column)") (goal: under 1.15);" \
         "bare window with a line of Japanese $(figure text $column) kB, ratio" \
         "$(ratio "$(figure countdown $column)" "$(figure text $column)") (goal: at most 1.1)"
  done
}

idle_figures() {
  # Idle: folded with "30分以上" and hidden in the notification area.
  printf '202\r\n171\r\n1\r\n' >"$folder/dorvin.ini"
  "$folder/dorvin" &
  program=$!
  wait_until "the countdown window" main_window_of "$program"
  window=$(main_window_of "$program")
  wait_until "the first title" bash -c "xprop -id $window _NET_WM_NAME | grep -q '\"次'"
  xdotool mousemove --window "$window" 122 41 click 1  # "Go!", under the 27 px title strip
  wait_until "the window to go into the notification area" \
    bash -c "! xwininfo -id $window | grep -q IsViewable"
  sleep 2  # let the icon settle in the panel

  # Per thread: name, time on a CPU (ns), context switches.
  threads() {
    local task
    for task in /proc/"$program"/task/*; do
      printf '%s %s %s %s\n' "${task##*/}" "$(tr ' ' _ <"$task/comm")" "$(cut -d' ' -f1 "$task/schedstat")" \
        "$(awk '/ctxt_switches/ { n += $2 } END { print n }' "$task/status")"
    done
  }
  threads >"$folder/idle.before"
  sleep 60
  threads >"$folder/idle.after"
  echo "Idle for 60 s, folded and in the notification area:"
  awk 'NR == FNR { cpu[$1] = $3; sw[$1] = $4; next }
       { ms = ($3 - cpu[$1]) / 1e6; total += ms; wakes = $4 - sw[$1]
         printf "  thread %s (%s): %.2f ms CPU, %d wake-ups\n", $1, $2, ms, wakes }
       END { printf "  in all: %.2f ms CPU per minute (goal: under 20 ms)\n", total }' \
    "$folder/idle.before" "$folder/idle.after"
}

[ "$part" = idle ] || startup_figures
[ "$part" = startup ] || idle_figures
