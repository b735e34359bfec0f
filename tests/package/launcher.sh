#!/usr/bin/env bash
# The packaged command (/usr/bin/dorvin), laid out as the package lays it out
# with a stand-in program that prints its own path, the folder it is given
# and its arguments: it runs the package's program where it lies, for the
# user's folder where XDG_DATA_HOME or else HOME says, puts the sample there
# only once, removes only an exact copy of the program that an earlier
# package left there, and says what is wrong when it cannot.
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
program="$usr/lib/dorvin/dorvin"
printf '#!/bin/sh\necho "ran $(readlink -f "$0") in ${DORVIN_USER_FOLDER-(none)}: $*"\n' >"$program"
chmod +x "$usr/bin/dorvin" "$program"
# Started through a link on PATH, as a menu's launcher may find it.
mkdir -p "$work/path"
ln -s "$usr/bin/dorvin" "$work/path/dorvin"

start() {  # environment assignments...; prints what the program printed
  env -i PATH="$work/path:/usr/bin:/bin" "$@" dorvin --an-argument 2>&1
}

# XDG_DATA_HOME, made on the first start with the sample; the program
# runs from the package, and nothing of it is copied.
data="$work/data home"
out=$(start HOME="$work/home" XDG_DATA_HOME="$data") || fail "the first start: $out"
[ "$out" = "ran $program in $data/dorvin: --an-argument" ] || fail "the first start ran: $out"
cmp -s "$data/dorvin/dorvin.txt" "$sample" || fail "no sample in the user's folder"
[ "$(ls -A "$data/dorvin")" = dorvin.txt ] || fail "the first start left: $(ls -A "$data/dorvin")"

# The user's timetable and settings stay.
printf '+7\r\n*6,10\r\n' >"$data/dorvin/dorvin.txt"
printf '1\r\n2\r\n-1\r\n' >"$data/dorvin/dorvin.ini"
out=$(start HOME="$work/home" XDG_DATA_HOME="$data") || fail "the second start: $out"
[ "$out" = "ran $program in $data/dorvin: --an-argument" ] || fail "the second start ran: $out"
[ "$(cat "$data/dorvin/dorvin.txt")" = $'+7\r\n*6,10\r' ] || fail "the user's timetable was replaced"
[ "$(cat "$data/dorvin/dorvin.ini")" = $'1\r\n2\r\n-1\r' ] || fail "the user's settings were touched"
[ -z "$(find "$data/dorvin" -name '.dorvin*')" ] || fail "scratch files left: $(ls -A "$data/dorvin")"

# A copy an earlier package left in the user's folder: removed where it is
# the package's program byte for byte; anything else by that name, another
# program or a link to the package's, stays. The package's program runs.
copy="$data/dorvin/dorvin"
for left in exact other link; do
  case $left in
    exact) cp "$program" "$copy" ;;
    other) { cat "$program"; echo "# an older build"; } >"$copy"; chmod +x "$copy" ;;
    link) ln -s "$program" "$copy" ;;
  esac
  out=$(start HOME="$work/home" XDG_DATA_HOME="$data") || fail "a start with the $left copy: $out"
  [ "$out" = "ran $program in $data/dorvin: --an-argument" ] || fail "with the $left copy it ran: $out"
  if [ $left = exact ]; then
    [ ! -e "$copy" ] && [ ! -L "$copy" ] || fail "the exact copy of the program was kept"
  else
    [ -e "$copy" ] || [ -L "$copy" ] || fail "the $left file was removed"
    rm -f "$copy"
  fi
done
[ "$(cat "$data/dorvin/dorvin.txt")" = $'+7\r\n*6,10\r' ] || fail "the user's timetable was touched"

# Without XDG_DATA_HOME, or with a relative one (to be ignored), under HOME.
for setting in "" "XDG_DATA_HOME=relative/data"; do
  home="$work/home ${setting:-none}"
  out=$(start HOME="$home" $setting) || fail "a start with '$setting': $out"
  [ "$out" = "ran $program in $home/.local/share/dorvin: --an-argument" ] || fail "with '$setting' it ran: $out"
  cmp -s "$home/.local/share/dorvin/dorvin.txt" "$sample" || fail "with '$setting': no sample"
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
echo "launcher: runs the package's program for the folder in XDG_DATA_HOME or HOME, copies nothing, keeps the user's files, says what is wrong"
