#!/usr/bin/env bash
# Start-up and memory of the Windows program under Wine (Xvfb and openbox),
# side by side with a bare Win32 window built the same way that draws one
# line of Japanese. The clock runs inside Wine, from the program's process
# start to its window on the screen with its first title, so that Wine's own
# start-up is not counted. Prints figures; judges nothing.
# Usage: wine-benchmark.sh BUILD_DIR WINDOWS_EXE [RUNS]
#   (BUILD_DIR: a Linux build with benchmarks, which cross-builds the floor)
set -euo pipefail
build=$(cd "$1" && pwd) exe=$(realpath "$2") runs=${3:-15}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../scripts/lib/desktop.sh"

probe=$build/bench/wine/startup-probe.exe
bare=$build/bench/wine/bare-window.exe
for f in "$exe" "$probe" "$bare"; do
  [ -f "$f" ] || { echo "wine-benchmark: $f is missing; build it first" >&2; exit 2; }
done

folder=$(mktemp -d /tmp/dorvin-wine-benchmark.XXXXXX)
export WINEPREFIX=$folder/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=ja_JP.UTF-8
cleanup() {
  # This prefix's own wineserver, started by this script.
  [ -d "$WINEPREFIX" ] && { wineserver -k || true; wineserver -w || true; }
  desktop_stop
  rm -rf "$folder"
}
trap cleanup EXIT
desktop_start
# One server for every start, kept up between them: it is not what is measured.
mkdir "$WINEPREFIX"
wineserver -p
wine wineboot -i >/dev/null 2>&1
# The program's Japanese faces, as in the end-to-end cases.
for face in "ＭＳ Ｐゴシック" "MS UI Gothic"; do
  wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /d IPAPGothic /f >/dev/null 2>&1
done

cp "$exe" "$folder/dorvin.exe"
cp "$bare" "$folder/bare-window.exe"
# A departure two hours from now: the title always reads «次…».
printf 'Benchmark\r\n+5\r\n*%d,00\r\n' $(( (10#$(date +%H) + 2) % 24 )) >"$folder/dorvin.txt"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
measure() { wine "$probe" "次" "$(winepath -w "$folder/$1")" 2>/dev/null | tr -d '\r'; }

# One untimed start each, so that both find Wine's libraries and fonts cached.
measure dorvin.exe >/dev/null
measure bare-window.exe >/dev/null
: >"$folder/countdown.runs" >"$folder/bare.runs"
for ((i = 0; i < runs; i++)); do
  rm -f "$folder/dorvin.ini"
  measure dorvin.exe >>"$folder/countdown.runs"
  measure bare-window.exe >>"$folder/bare.runs"
done
for kind in countdown bare; do
  [ "$(wc -l <"$folder/$kind.runs")" = "$runs" ] || { echo "wine-benchmark: a $kind start failed" >&2; exit 1; }
done
figure() { cut -d' ' -f"$2" "$folder/$1.runs" | median; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "Windows program under Wine, start-up from process start to its window with the first title (median of $runs runs):"
echo "  countdown $(figure countdown 1) ms; bare Win32 window with a line of Japanese $(figure bare 1) ms," \
     "ratio $(ratio "$(figure countdown 1)" "$(figure bare 1)") (goal: at most 1.1)"
for column in 2 3; do
  [ "$column" = 2 ] && when="when the title is on the screen" || when="a second later, everything drawn"
  echo "Peak working set under Wine, $when (median of $runs runs):"
  echo "  countdown $(figure countdown $column) kB; bare Win32 window $(figure bare $column) kB," \
       "ratio $(ratio "$(figure countdown $column)" "$(figure bare $column)") (goal: at most 1.1)"
done
