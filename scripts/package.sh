#!/usr/bin/env bash
# Packs the countdown as it is delivered, installing first only what that
# needs: the Debian package from a release build (bash scripts/package.sh),
# and with --windows the Windows zips, 64- and 32-bit, too. Prints where
# each package is. Nothing is tested here: scripts/test.sh builds and tests
# everything, and packs from its own builds.
set -euo pipefail
cd "$(dirname "$0")/.."

windows=no
case ${1:-} in
  --windows) windows=yes ;;
  '') ;;
  *) echo "usage: $0 [--windows]" >&2; exit 2 ;;
esac

bash scripts/install-deps.sh package ${1:+"$1"}

jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
packed=()

# build DIR CMAKE_OPTIONS...: a release tree with nothing but the program.
build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DDORVIN_BENCHMARKS=OFF "$@" >/dev/null
  cmake --build "$dir" --parallel "$jobs"
}

# A package an earlier version packed in a tree would be taken for this one.
tree=build/package
build "$tree"
rm -f "$tree"/dorvin_*.deb
(cd "$tree" && cpack -G DEB >/dev/null)
packed+=("$(ls "$(pwd)/$tree"/dorvin_*.deb)")

if [ "$windows" = yes ]; then
  for arch in x86_64 i686; do
    tree="build/package-windows-$arch"
    build "$tree" -DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-mingw-$arch.cmake"
    rm -f "$tree"/dorvin-*-win*.zip
    (cd "$tree" && cpack -G ZIP >/dev/null)
    packed+=("$(ls "$(pwd)/$tree"/dorvin-*-win*.zip)")
  done
fi

echo
for package in "${packed[@]}"; do echo "Packed: $package"; done
