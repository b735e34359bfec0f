#!/usr/bin/env bash
# Builds everything and runs every test. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test

jobs=$(nproc)

# The unit and window tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer: any report ends the run with a failure.
checked=build/sanitize
cmake -S . -B "$checked" -DCMAKE_BUILD_TYPE=Debug -DDORVIN_WERROR=ON -DBUILD_TESTING=ON \
  -DDORVIN_SANITIZE=ON -DDORVIN_BACKEND=none -DDORVIN_BENCHMARKS=OFF
cmake --build "$checked" -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$checked" --output-on-failure -j"$jobs"

# The fuzzers, for about a minute each, from the seed corpus; a finding
# stops the run with its reproducer in build/fuzz.
fuzz=build/fuzz
cmake -S . -B "$fuzz" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDORVIN_FUZZ=ON -DDORVIN_BACKEND=none -DBUILD_TESTING=OFF -DDORVIN_BENCHMARKS=OFF
cmake --build "$fuzz" -j"$jobs"
for target in timetable settings; do
  mkdir -p "$fuzz/corpus-$target"
  log="$fuzz/fuzz-$target.log"
  if ! (cd "$fuzz" && "./fuzz/fuzz_$target" -max_total_time=60 -print_final_stats=1 \
          -max_len=4096 "corpus-$target" "../../fuzz/corpus/$target") >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz_$target: FOUND A FAULT (reproducer and log in $fuzz)" >&2
    exit 1
  fi
  echo "fuzz_$target: $(grep -E '^Done [0-9]+ runs' "$log"), no findings"
done

# The Windows program, 64-bit to run under Wine, 32-bit to show it builds.
for arch in x86_64 i686; do
  cmake -S . -B "build/windows-$arch" -DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-mingw-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DDORVIN_WERROR=ON -DBUILD_TESTING=OFF -DDORVIN_BENCHMARKS=OFF
  cmake --build "build/windows-$arch" -j"$jobs"
done

# Everything, the real program on a virtual desktop and the Windows one
# under Wine included.
build=build/test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DDORVIN_WERROR=ON -DBUILD_TESTING=ON \
  -DDORVIN_WINDOWS_EXE="$(pwd)/build/windows-x86_64/app/dorvin.exe"
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure -j"$jobs"
