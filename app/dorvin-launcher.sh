#!/bin/sh
# The packaged countdown's command (/usr/bin/dorvin). The program keeps
# dorvin.txt and dorvin.ini in its folder, and the package's folder is the
# system's, not the user's: so the package's program runs where the package
# put it, given each user's folder, $XDG_DATA_HOME/dorvin
# (~/.local/share/dorvin), made at the first start with the sample
# timetable. A timetable or settings the user has are never touched.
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

# Written beside its final name and moved there, so a second start at the
# same moment never reads half a timetable.
if [ ! -e "$folder/dorvin.txt" ]; then
  cp "$sample" "$folder/.dorvin.txt.$$" && mv -n "$folder/.dorvin.txt.$$" "$folder/dorvin.txt" ||
    fail "cannot put the sample timetable into $folder"
  rm -f "$folder/.dorvin.txt.$$"
fi

# Earlier packages ran a copy of the program from the user's folder. A copy
# that is the package's program byte for byte is of no use and goes; any
# other file of that name may be the user's, and stays.
if [ -f "$folder/dorvin" ] && [ ! -L "$folder/dorvin" ] && cmp -s "$program" "$folder/dorvin"; then
  rm -f "$folder/dorvin"
fi

DORVIN_USER_FOLDER=$folder
export DORVIN_USER_FOLDER
exec "$program" "$@"
