#!/usr/bin/env bash
# Builds everything and runs every test. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)

# The unit and window tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer: any report ends the run with a failure.
checked=build/sanitize
cmake -S . -B "$checked" -DCMAKE_BUILD_TYPE=Debug -DDORVIN_WERROR=ON -DBUILD_TESTING=ON \
  -DDORVIN_SANITIZE=ON -DDORVIN_BACKEND=none -DDORVIN_BENCHMARKS=OFF
cmake --build "$checked" -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$checked" --output-on-failure -j"$jobs"

# Everything, the real program on a virtual desktop included.
build=build/test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DDORVIN_WERROR=ON -DBUILD_TESTING=ON
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure -j"$jobs"
