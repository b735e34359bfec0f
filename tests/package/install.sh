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

source "$(dirname "$0")/layout.sh"

cmake --install "$build" --prefix "$prefix" >/dev/null
problem=$(program_folder_problem "$prefix" "$sample" installed)
[ -z "$problem" ] || fail "$problem"

printf '+7\r\n*6,10\r\n' >"$prefix/dorvin.txt"
cmake --install "$build" --prefix "$prefix" >/dev/null
[ "$(cat "$prefix/dorvin.txt")" = $'+7\r\n*6,10\r' ] || fail "installing again replaced the user's dorvin.txt"
echo "install: laid out in $prefix as: $(cd "$prefix" && ls | paste -sd' '); a second install kept dorvin.txt"
