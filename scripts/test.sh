#!/usr/bin/env bash
# Builds everything and runs every test. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test

jobs=$(nproc)

# The house style, before anything is built.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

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

# The Windows program, 64-bit to run under Wine, 32-bit to show it builds,
# each packed into a zip with a sample timetable.
for arch in x86_64 i686; do
  cmake -S . -B "build/windows-$arch" -DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-mingw-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DDORVIN_WERROR=ON -DBUILD_TESTING=OFF -DDORVIN_BENCHMARKS=OFF
  cmake --build "build/windows-$arch" -j"$jobs"
  (cd "build/windows-$arch" && cpack -G ZIP >/dev/null)
  zip=$(ls "build/windows-$arch"/dorvin-*-win*.zip)
  listing=$(cmake -E tar tf "$zip")
  for f in dorvin.exe dorvin.txt README.txt; do
    grep -q "/$f\$" <<<"$listing" || { echo "$zip lacks $f" >&2; exit 1; }
  done
  echo "Packed: $zip"
done

# The Linux program as it is delivered: optimised, packed into a Debian
# package whose dependencies are worked out from the program.
release=build/release
cmake -S . -B "$release" -DCMAKE_BUILD_TYPE=Release -DDORVIN_WERROR=ON -DBUILD_TESTING=OFF \
  -DDORVIN_BENCHMARKS=ON
cmake --build "$release" -j"$jobs"
(cd "$release" && cpack -G DEB >/dev/null)
package=$(ls "$(pwd)/$release"/dorvin_*.deb)
echo "Packed: $package"

# Everything, the real program on a virtual desktop, the Debian package
# (unpacked here, and installed on a clean Debian) and the Windows program
# under Wine included.
build=build/test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DDORVIN_WERROR=ON -DBUILD_TESTING=ON \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DDORVIN_WINDOWS_EXE="$(pwd)/build/windows-x86_64/app/dorvin.exe" \
  -DDORVIN_LINUX_PACKAGE="$package"
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure -j"$jobs"

# Static analysis of everything the Linux builds compile.
run-clang-tidy -p "$build" -quiet -j"$jobs" "$(pwd)/(timetable|toolkit|window|app|bench|tests)/" \
  >"$build/clang-tidy.log" 2>&1 || { sed 's/\x1b\[[0-9;]*m//g' "$build/clang-tidy.log" | grep -A3 -E 'error:|warning:' | head -n 80; exit 1; }
echo "clang-tidy: no findings"

# Figures, not verdicts: the search, start-up and ticks with big timetables,
# then start-up, memory and idle of the real window against bare Qt windows,
# then the Windows program under Wine against a bare Win32 window and one
# with the program's controls.
"$release/bench/search_benchmark" --benchmark_min_time=0.2
bash bench/load-benchmark.sh "$release"
bash bench/window-benchmark.sh "$release"
bash bench/wine-benchmark.sh "$release" build/windows-x86_64/app/dorvin.exe
