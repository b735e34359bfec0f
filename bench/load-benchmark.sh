#!/usr/bin/env bash
# Start-up, memory and tick figures of the countdown with big timetables, on
# the headless backend: 100 MB of valid hour lines, 10 million commas, and
# 100 MB of hour lines in three tables (dorvin.txt, dorvin-sat.txt and
# dorvin-hol.txt, a third each), next to the sample timetable as the floor. The files are made here, in the
# build folder, and removed afterwards. Prints figures; judges nothing.
# Usage: load-benchmark.sh BUILD_DIR   (a Release build with benchmarks)
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
probe=$build/bench/load_benchmark
[ -x "$probe" ] || { echo "load-benchmark: $probe is missing; build $build first" >&2; exit 2; }

files=$build/bench-files
rm -rf "$files"
mkdir -p "$files/floor" "$files/lines" "$files/commas" "$files/three"
trap 'rm -rf "$files"' EXIT
cp "$here/../app/sample/dorvin.txt" "$files/floor/dorvin.txt"
"$probe" --lines "$files/lines/dorvin.txt" 100
"$probe" --commas "$files/commas/dorvin.txt" 10000000
for table in dorvin.txt dorvin-sat.txt dorvin-hol.txt; do
  "$probe" --lines "$files/three/$table" 33
done

peak() { sed -E 's/.*peak resident ([0-9]+) kB.*/\1/'; }
floor=$("$probe" "$files/floor")
echo "Floor, the sample timetable: $floor"
for kind in lines commas three; do
  size=$(cat "$files/$kind"/dorvin*.txt | wc -c)
  case $kind in
    lines) what="100 MB of hour lines" ;;
    commas) what="10 million commas" ;;
    three) what="100 MB of hour lines in three tables" ;;
  esac
  result=$("$probe" "$files/$kind")
  echo "$what ($size bytes): $result"
  awk -v p="$(peak <<<"$result")" -v f="$(peak <<<"$floor")" -v s="$size" \
    'BEGIN { printf "  peak resident above the floor: %.0f kB, %.2f x the file (goal: at most 3)\n", p - f, (p - f) * 1024 / s }'
done
