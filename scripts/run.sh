#!/usr/bin/env bash
# Builds the countdown and runs it from the build tree, with a sample
# dorvin.txt beside it when there is none. Without a display it shows the
# countdown for a few seconds on a virtual desktop, prints the title it
# showed and a screenshot's path, and exits. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh run
cmake -S . -B build/run -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DDORVIN_BENCHMARKS=OFF
cmake --build build/run -j"$(nproc)" --target dorvin

folder="$root/build/run/app"
if [ ! -e "$folder/dorvin.txt" ]; then
  cp app/sample/dorvin.txt "$folder/dorvin.txt"
  echo "Placed a sample timetable at $folder/dorvin.txt"
fi

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$folder/dorvin"
fi

source scripts/lib/desktop.sh
trap desktop_stop EXIT
desktop_start --tray
"$folder/dorvin" &
pid=$!
DESKTOP_PIDS+=("$pid")
wait_until "the countdown window" main_window_of "$pid"
window=$(main_window_of "$pid")
# Let the first ticks come in, then report what the window showed.
deadline=$((SECONDS + 5))
while (( SECONDS < deadline )) && kill -0 "$pid" 2>/dev/null; do sleep 0.5; done
shot="$root/build/run/screenshot.png"
screenshot "$shot"
echo "Title: $(window_title "$window")"
echo "Screenshot: $shot"
