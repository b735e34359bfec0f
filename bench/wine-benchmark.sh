#!/usr/bin/env bash
# Start-up and memory of the Windows program under Wine (Xvfb and openbox),
# side by side with two floors built the same way: a bare Win32 window that
# draws one line of Japanese, and that window with the program's label,
# combo box and button. One probe inside Wine makes every start, so that
# Wine's own start-up and its desktop's are not counted; each start is timed
# from its process start to its window's first paint with the title. Prints
# figures; judges nothing.
# Usage: wine-benchmark.sh BUILD_DIR WINDOWS_EXE [RUNS]
#   (BUILD_DIR: a Linux build with benchmarks, which cross-builds the floors)
set -euo pipefail
build=$(cd "$1" && pwd) exe=$(realpath "$2") runs=${3:-15}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../scripts/lib/desktop.sh"

probe=$build/bench/wine/startup-probe.exe
bare=$build/bench/wine/bare-window.exe
controls=$build/bench/wine/controls-window.exe
for f in "$exe" "$probe" "$bare" "$controls"; do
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
cp "$controls" "$folder/controls-window.exe"
# A departure two hours from now: the title always reads «次…».
printf 'Benchmark\r\n+5\r\n*%d,00\r\n' $(( (10#$(date +%H) + 2) % 24 )) >"$folder/dorvin.txt"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Program 0 is the countdown, 1 the bare floor, 2 the floor with controls.
# A start that fails ends the probe, and this script, saying which.
if ! wine "$probe" "$runs" "次" "$(winepath -w "$folder/dorvin.exe")" \
       "$(winepath -w "$folder/bare-window.exe")" "$(winepath -w "$folder/controls-window.exe")" \
       >"$folder/runs" 2>"$folder/probe.log"; then
  tr -d '\r' <"$folder/probe.log" >&2
  echo "wine-benchmark: a start failed after $(wc -l <"$folder/runs") timed starts; nothing measured" >&2
  exit 1
fi
tr -d '\r' <"$folder/runs" >"$folder/runs.txt"
[ "$(wc -l <"$folder/runs.txt")" = $((3 * runs)) ] ||
  { echo "wine-benchmark: the probe gave $(wc -l <"$folder/runs.txt") starts of $((3 * runs))" >&2; exit 1; }
figure() { awk -v p="$1" -v c="$2" '$1 == p { print $c }' "$folder/runs.txt" | median; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
line() {
  local column=$1 unit=$2 countdown bare controls
  countdown=$(figure 0 "$column") bare=$(figure 1 "$column") controls=$(figure 2 "$column")
  echo "  countdown $countdown $unit; bare window $bare $unit (ratio $(ratio "$countdown" "$bare"));" \
       "window with the controls $controls $unit (ratio $(ratio "$countdown" "$controls"), goal: at most 1.05)"
}

echo "Windows program under Wine, one desktop for all starts, median of $runs starts each:"
echo "Start-up, from process start to the first paint of its window with the title:"
line 2 ms
echo "Peak working set at that paint:"
line 3 kB
echo "Peak working set a second later, everything drawn:"
line 4 kB
