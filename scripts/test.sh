#!/usr/bin/env bash
# Builds everything and runs every test. Installs what is missing first.
# Each stage prints its time, and the run ends with a table of them and
# CTest's slowest cases.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/stages.sh

stage "installing what is missing" bash scripts/install-deps.sh test

jobs=$(nproc)

# The house style, before anything is built.
format_check() { git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror; }
stage "format check" format_check

# The unit and window tests under AddressSanitizer and
# UndefinedBehaviorSanitizer: any report ends the run with a failure. This
# tree alone runs them; the test tree below leaves them out.
checked=build/sanitize
stage "sanitizer build" build "$checked" -DCMAKE_BUILD_TYPE=Debug -DDORVIN_WERROR=ON -DBUILD_TESTING=ON \
  -DDORVIN_SANITIZE=ON -DDORVIN_BACKEND=none -DDORVIN_BENCHMARKS=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
sanitized_tests() {
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$checked" --output-on-failure -j"$jobs"
}

# The fuzzers, for about a minute each, from the seed corpus, in the
# background at the lowest priority while the rest is built and tested: the
# builds and the cases have a processor back the moment they want it. A
# finding fails the run, with its reproducer in build/fuzz.
fuzz=build/fuzz
stage "fuzzer build" build "$fuzz" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDORVIN_FUZZ=ON -DDORVIN_BACKEND=none -DBUILD_TESTING=OFF -DDORVIN_BENCHMARKS=OFF
fuzz_one() {
  local target=$1 log="$fuzz/fuzz-$1.log"
  mkdir -p "$fuzz/corpus-$target"
  if ! (cd "$fuzz" && "./fuzz/fuzz_$target" -max_total_time=60 -print_final_stats=1 \
          -max_len=4096 "corpus-$target" "../../fuzz/corpus/$target") >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz_$target: FOUND A FAULT (reproducer and log in $fuzz)" >&2
    return 1
  fi
  echo "fuzz_$target: $(grep -E '^Done [0-9]+ runs' "$log"), no findings"
}
fuzzers() { side_by_side "fuzz_one timetable" "fuzz_one settings"; }
fuzz_log="$fuzz/fuzzers.log"
# In a session of its own, so that the fuzzers end with it; the functions
# handed over in its command, not exported to every process the run starts.
setsid nice -n 19 bash -c "$(declare -f fuzz_one side_by_side fuzzers); fuzz=$fuzz; fuzzers" \
  >"$fuzz_log" 2>&1 &
fuzz_pid=$!
background_pids+=("$fuzz_pid")
stage "sanitizer tests" sanitized_tests

# The Windows program, 64-bit to run under Wine, 32-bit to show it builds,
# each packed into a zip with a sample timetable.
windows() {
  local arch=$1 zip listing f
  build "build/windows-$arch" -DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-mingw-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DDORVIN_WERROR=ON -DBUILD_TESTING=OFF -DDORVIN_BENCHMARKS=OFF
  rm -f "build/windows-$arch"/dorvin-*-win*.zip
  (cd "build/windows-$arch" && cpack -G ZIP >/dev/null)
  zip=$(ls "build/windows-$arch"/dorvin-*-win*.zip)
  listing=$(cmake -E tar tf "$zip")
  for f in dorvin.exe dorvin.txt README.txt LICENSE.txt; do
    grep -q "/$f\$" <<<"$listing" || { echo "$zip lacks $f" >&2; return 1; }
  done
  echo "Packed: $zip"
}
stage "Windows build, 64-bit" windows x86_64
stage "Windows build, 32-bit" windows i686

# The Linux program as it is delivered: optimised, packed into a Debian
# package whose dependencies are worked out from the program. The
# benchmarks are built here alone.
release=build/release
linux_release() {
  build "$release" -DCMAKE_BUILD_TYPE=Release -DDORVIN_WERROR=ON -DBUILD_TESTING=OFF \
    -DDORVIN_BENCHMARKS=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
  # A package an earlier version packed here would be taken for this one.
  rm -f "$release"/dorvin_*.deb
  (cd "$release" && cpack -G DEB >/dev/null)
  echo "Packed: $(ls "$(pwd)/$release"/dorvin_*.deb)"
}
stage "Linux release build and package" linux_release
package=$(ls "$(pwd)/$release"/dorvin_*.deb)

# Everything, the real program on a virtual desktop, the Debian package
# (unpacked here, and installed on a clean Debian) and the Windows program
# under Wine included.
test_build=build/test
stage "test build" build "$test_build" -DCMAKE_BUILD_TYPE=Debug -DDORVIN_WERROR=ON -DBUILD_TESTING=ON \
  -DDORVIN_HEADLESS_TESTS=OFF -DDORVIN_BENCHMARKS=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DDORVIN_WINDOWS_EXE="$(pwd)/build/windows-x86_64/app/dorvin.exe" -DDORVIN_LINUX_PACKAGE="$package"

# Static analysis of everything the Linux builds compile, each file once
# (from the test tree, the sanitizer tree or the release tree), beside
# CTest at the lowest priority: the end-to-end cases mostly wait, and a case
# that wants a processor has it back at once.
tidy=build/tidy
tidy_log="$tidy/clang-tidy.log"
stage "clang-tidy's file list" merge_compile_commands "$tidy" "$test_build" "$checked" "$release"
tidy_started=$SECONDS
# In a session of its own, so that its clang-tidy processes end with it.
setsid nice -n 19 run-clang-tidy -p "$tidy" -quiet -j"$jobs" \
  "$(pwd)/(timetable|toolkit|window|app|bench|tests)/" >"$tidy_log" 2>&1 &
tidy_pid=$!
background_pids+=("$tidy_pid")

results="$test_build/ctest-results.xml"
tests() {
  local status=0
  ctest --test-dir "$test_build" --output-on-failure -j"$jobs" --output-junit "$(pwd)/$results" || status=$?
  slowest_cases "$results" 10
  return "$status"
}
stage "CTest: window, contract and end-to-end tests" tests

tidy_verdict() {
  local status=0
  wait "$tidy_pid" || status=$?
  echo "clang-tidy ran for $((SECONDS - tidy_started)) s, beside CTest"
  if [ "$status" -ne 0 ]; then
    sed 's/\x1b\[[0-9;]*m//g' "$tidy_log" | grep -A3 -E 'error:|warning:' | head -n 80
    return 1
  fi
  echo "clang-tidy: no findings"
}
stage "clang-tidy, what is left of it after CTest" tidy_verdict

fuzz_verdict() {
  local status=0
  wait "$fuzz_pid" || status=$?
  cat "$fuzz_log"
  return "$status"
}
stage "the fuzzers, what is left of them" fuzz_verdict

# Figures, not verdicts: the search, start-up and ticks with big timetables,
# then start-up and memory of the real window against bare Qt windows, then
# the Windows program under Wine against a bare Win32 window and one with
# the program's controls. The window's idle minute, which only counts its
# own CPU time and wake-ups, runs beside the Wine figures.
stage "search and load benchmarks" bash -c "'$release/bench/search_benchmark' --benchmark_min_time=0.2 \
  && bash bench/load-benchmark.sh '$release'"
stage "window start-up benchmark" bash bench/window-benchmark.sh "$release" 15 startup
wine_and_idle() {
  side_by_side "bash bench/window-benchmark.sh $release 15 idle" \
    "bash bench/wine-benchmark.sh $release build/windows-x86_64/app/dorvin.exe"
}
stage "Wine benchmark, beside the window's idle minute" wine_and_idle
