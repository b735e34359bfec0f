#!/usr/bin/env bash
# The packaged command (/usr/bin/dorvin), laid out as the package lays it out
# with a stand-in program that prints its own path and arguments: it runs
# the program from the user's folder, where XDG_DATA_HOME or else HOME says,
# brings that copy up to the package's, puts the sample there only once, and
# says what is wrong when it cannot.
# Usage: launcher.sh LAUNCHER SAMPLE
set -euo pipefail
launcher=$1 sample=$2
work=$(mktemp -d "/tmp/dorvin launcher 時刻表.XXXXXX")
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
fail() { echo "launcher: FAILED: $*" >&2; exit 1; }

usr="$work/system/usr"
mkdir -p "$usr/bin" "$usr/lib/dorvin" "$usr/share/dorvin"
cp "$launcher" "$usr/bin/dorvin"
cp "$sample" "$usr/share/dorvin/dorvin.txt"
printf '#!/bin/sh\necho "ran $0 $*"\n' >"$usr/lib/dorvin/dorvin"
chmod +x "$usr/bin/dorvin" "$usr/lib/dorvin/dorvin"
# Started through a link on PATH, as a menu's launcher may find it.
mkdir -p "$work/path"
ln -s "$usr/bin/dorvin" "$work/path/dorvin"

start() {  # environment assignments...; prints what the program printed
  env -i PATH="$work/path:/usr/bin:/bin" "$@" dorvin --an-argument 2>&1
}

# XDG_DATA_HOME, made on the first start, with the program and the sample.
data="$work/data home"
out=$(start HOME="$work/home" XDG_DATA_HOME="$data") || fail "the first start: $out"
[ "$out" = "ran $data/dorvin/dorvin --an-argument" ] || fail "the first start ran: $out"
cmp -s "$data/dorvin/dorvin.txt" "$sample" || fail "no sample in the user's folder"

# The user's timetable and settings stay; an older program is replaced,
# and a newer package's program replaces the copy too.
printf '+7\r\n*6,10\r\n' >"$data/dorvin/dorvin.txt"
printf '1\r\n2\r\n-1\r\n' >"$data/dorvin/dorvin.ini"
printf '#!/bin/sh\necho older\n' >"$data/dorvin/dorvin"
out=$(start HOME="$work/home" XDG_DATA_HOME="$data") || fail "the second start: $out"
[ "$out" = "ran $data/dorvin/dorvin --an-argument" ] || fail "an older copy ran: $out"
[ "$(cat "$data/dorvin/dorvin.txt")" = $'+7\r\n*6,10\r' ] || fail "the user's timetable was replaced"
[ "$(cat "$data/dorvin/dorvin.ini")" = $'1\r\n2\r\n-1\r' ] || fail "the user's settings were touched"
[ -z "$(find "$data/dorvin" -name '.dorvin*')" ] || fail "scratch files left: $(ls -A "$data/dorvin")"

# Without XDG_DATA_HOME, or with a relative one (to be ignored), under HOME.
for setting in "" "XDG_DATA_HOME=relative/data"; do
  home="$work/home ${setting:-none}"
  out=$(start HOME="$home" $setting) || fail "a start with '$setting': $out"
  [ "$out" = "ran $home/.local/share/dorvin/dorvin --an-argument" ] || fail "with '$setting' it ran: $out"
done

# Errors a user can act on, and nothing run.
out=$(start) && fail "a start without HOME ran: $out"
[ "$out" = "dorvin: neither HOME nor XDG_DATA_HOME is set" ] || fail "without HOME: $out"
mkdir "$work/locked"
chmod a-w "$work/locked"
if [ "$(id -u)" -ne 0 ]; then
  out=$(start XDG_DATA_HOME="$work/locked") && fail "a start in a locked folder ran: $out"
  [[ "$out" == *"dorvin: cannot make the folder $work/locked/dorvin" ]] || fail "in a locked folder: $out"
fi
rm "$usr/lib/dorvin/dorvin"
out=$(start XDG_DATA_HOME="$data") && fail "a start without the program ran: $out"
[[ "$out" == "dorvin: the program "*" is missing: install the dorvin package again" ]] ||
  fail "without the program: $out"
echo "launcher: runs the user's copy from XDG_DATA_HOME or HOME, keeps the user's files, says what is wrong"
