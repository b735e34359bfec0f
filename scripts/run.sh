#!/usr/bin/env bash
# Builds the countdown. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/run -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DDORVIN_BENCHMARKS=OFF
cmake --build build/run -j"$(nproc)"
