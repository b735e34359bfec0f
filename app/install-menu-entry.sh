#!/bin/sh
# Puts dorvin into the desktop's applications menu, and with --autostart
# starts it at login too, for the program in this script's folder. A desktop
# entry must name the program by its full path, so the entry is written for
# wherever the folder lies now: run the script again after moving it.
#
#   install-menu-entry.sh [--autostart]   menu entry (and autostart entry)
#   install-menu-entry.sh --remove        removes both again
#   install-menu-entry.sh --folder DIR --output FILE
#                                         the entry for the program in DIR,
#                                         into FILE alone (used by the install)
#   install-menu-entry.sh --packaged FILE  the entry for the packaged command
#                                         `dorvin` and its themed icon, into FILE
set -eu

usage() {
  sed -n 's/^#   //p' "$0" >&2
  exit 2
}
fail() {
  echo "install-menu-entry: $*" >&2
  exit 1
}

folder= output= autostart=no remove=no packaged=no
while [ $# -gt 0 ]; do
  case $1 in
    --autostart) autostart=yes ;;
    --remove) remove=yes ;;
    --folder) [ $# -ge 2 ] || usage; folder=$2; shift ;;
    --output) [ $# -ge 2 ] || usage; output=$2; shift ;;
    --packaged) [ $# -ge 2 ] || usage; packaged=yes; output=$2; shift ;;
    *) usage ;;
  esac
  shift
done

menu_entry="${XDG_DATA_HOME:-$HOME/.local/share}/applications/dorvin.desktop"
autostart_entry="${XDG_CONFIG_HOME:-$HOME/.config}/autostart/dorvin.desktop"

if [ "$remove" = yes ]; then
  rm -f "$menu_entry" "$autostart_entry"
  echo "Removed $menu_entry and $autostart_entry"
  exit 0
fi

# The folder the entry names: given, or this script's own.
case $folder in
  /*) ;;
  '') folder=$(cd "$(dirname "$0")" && pwd -P) ;;
  *) folder=$(cd "$folder" && pwd -P) ;;
esac
case $folder in
  *'
'*) fail "a desktop entry cannot name a folder whose path holds a line break" ;;
esac
folder=${folder%/}

# A value of the entry: backslashes doubled.
string_value() {
  printf '%s' "$1" | sed 's/\\/\\\\/g'
}
# One argument of the Exec line: in double quotes, with ", `, $ and \
# escaped by a backslash and % doubled; then a value like any other.
exec_argument() {
  string_value "\"$(printf '%s' "$1" | sed 's/[\\"`$]/\\&/g; s/%/%%/g')\""
}

write_entry() {
  mkdir -p "$(dirname "$1")"
  # Written beside the old one and moved over it, so a menu never reads half.
  cat >"$1.new" <<ENTRY
[Desktop Entry]
Type=Application
Version=1.0
Name=dorvin
Name[ja]=どるびん
Comment=Countdown to the next departure you can still reach on foot
Comment[ja]=歩いて間に合う次の発車までのカウントダウン
Icon=$icon
TryExec=$try_exec
Exec=$exec_line
Terminal=false
Categories=Utility;Clock;
Keywords=timetable;departure;bus;train;countdown;
Keywords[ja]=時刻表;発車;バス;電車;カウントダウン;
ENTRY
  mv -f "$1.new" "$1"
}

# The package's command is on PATH and its icon in the icon theme: the
# entry names both by name alone.
if [ "$packaged" = yes ]; then
  icon=dorvin try_exec=dorvin exec_line=dorvin
  write_entry "$output"
  exit 0
fi
icon=$(string_value "$folder/dorvin.png")
try_exec=$(string_value "$folder/dorvin")
exec_line=$(exec_argument "$folder/dorvin")

if [ -n "$output" ]; then
  write_entry "$output"
  exit 0
fi

[ -x "$folder/dorvin" ] || fail "no program at $folder/dorvin"
write_entry "$menu_entry"
echo "Menu entry: $menu_entry"
if [ "$autostart" = yes ]; then
  write_entry "$autostart_entry"
  echo "Started at login by: $autostart_entry"
fi
