#!/usr/bin/env bash
# `cmake --install` into a folder a user can write, twice: the first time
# lays out the program with a sample timetable, the second keeps the
# timetable the user has written meanwhile.
# Usage: install.sh BUILD_DIR SAMPLE_TIMETABLE
set -euo pipefail
build=$1 sample=$2
prefix=$(mktemp -d "/tmp/dorvin install 時刻表.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install: FAILED: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
for f in dorvin dorvin.txt dorvin.png dorvin.desktop; do
  [ -f "$prefix/$f" ] || fail "$f missing; installed: $(ls "$prefix")"
done
[ -x "$prefix/dorvin" ] || fail "the program is not executable"
cmp -s "$sample" "$prefix/dorvin.txt" || fail "dorvin.txt is not the sample"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/dorvin.desktop" || fail "dorvin.desktop does not validate"
fi

printf '+7\r\n*6,10\r\n' >"$prefix/dorvin.txt"
cmake --install "$build" --prefix "$prefix" >/dev/null
[ "$(cat "$prefix/dorvin.txt")" = $'+7\r\n*6,10\r' ] || fail "installing again replaced the user's dorvin.txt"
echo "install: laid out in $prefix as: $(cd "$prefix" && ls | paste -sd' '); a second install kept dorvin.txt"
