#!/bin/sh
# The packaged countdown's command (/usr/bin/dorvin). The program keeps
# dorvin.txt and dorvin.ini beside itself, and the package's folder is the
# system's, not the user's: so each user runs a copy of it from a folder of
# their own, $XDG_DATA_HOME/dorvin (~/.local/share/dorvin), made at the first
# start with the sample timetable. The copy follows the package's program
# when that changes; a timetable or settings the user has are never touched.
set -eu

fail() {
  echo "dorvin: $*" >&2
  exit 1
}

# The package's own files, found from where this command lies.
here=$(dirname "$(readlink -f "$0")")
program="$here/../lib/dorvin/dorvin"
sample="$here/../share/dorvin/dorvin.txt"
[ -x "$program" ] || fail "the program $program is missing: install the dorvin package again"

# A relative XDG_DATA_HOME is to be ignored, as the XDG rules say.
case ${XDG_DATA_HOME:-} in
  /*) data_home=$XDG_DATA_HOME ;;
  *) [ -n "${HOME:-}" ] || fail "neither HOME nor XDG_DATA_HOME is set"; data_home=$HOME/.local/share ;;
esac
folder="$data_home/dorvin"
mkdir -p "$folder" || fail "cannot make the folder $folder"

# Written beside their final name and moved there, so a second start at the
# same moment never runs half a program nor reads half a timetable.
if ! cmp -s "$program" "$folder/dorvin"; then
  cp "$program" "$folder/.dorvin.$$" && mv -f "$folder/.dorvin.$$" "$folder/dorvin" ||
    fail "cannot put the program into $folder"
fi
if [ ! -e "$folder/dorvin.txt" ]; then
  cp "$sample" "$folder/.dorvin.txt.$$" && mv -n "$folder/.dorvin.txt.$$" "$folder/dorvin.txt" ||
    fail "cannot put the sample timetable into $folder"
  rm -f "$folder/.dorvin.txt.$$"
fi
exec "$folder/dorvin" "$@"
