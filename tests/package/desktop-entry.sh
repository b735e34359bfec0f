#!/usr/bin/env bash
# The desktop entries the install writes and the folder's script writes:
# each validates, and read back the way the Desktop Entry rules read it, its
# Exec, TryExec and Icon name the program and icon of that folder by full
# path, whatever the path holds.
# Usage: desktop-entry.sh BUILD_DIR SCRIPT
set -euo pipefail
build=$1 script=$2
work=$(mktemp -d "/tmp/dorvin entry 時刻表.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "desktop-entry: FAILED: $*" >&2; exit 1; }

# Prints the program (Exec's only argument), TryExec and Icon of ENTRY, one a
# line, reading the values as a launcher does: string escapes first, then
# Exec's quoting, then its field codes.
read_entry() {
  /usr/bin/python3 - "$1" <<'PY'
import sys

def string_value(value):
    out, i = [], 0
    while i < len(value):
        if value[i] == "\\":
            out.append({"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}[value[i + 1]])
            i += 2
        else:
            out.append(value[i])
            i += 1
    return "".join(out)

def exec_arguments(value):
    args, current, i = [], None, 0
    while i < len(value):
        c = value[i]
        if c == " ":
            if current is not None:
                args.append(current)
            current, i = None, i + 1
        elif c == '"':
            current, i = current or "", i + 1
            while value[i] != '"':
                if value[i] == "\\":
                    if value[i + 1] not in '"`$\\':
                        sys.exit("bad escape in a quoted argument: " + value)
                    i += 1
                current, i = current + value[i], i + 1
            i += 1
        else:
            if c in "\t\n'\\><~|&;$*?#()`":
                sys.exit("reserved character outside quotes: " + value)
            current, i = (current or "") + c, i + 1
    if current is not None:
        args.append(current)
    for arg in args:
        if "%" in arg.replace("%%", ""):
            sys.exit("field code in: " + arg)
    return [arg.replace("%%", "%") for arg in args]

keys = {}
with open(sys.argv[1], encoding="utf-8") as entry:
    for line in entry:
        key, sep, value = line.rstrip("\n").partition("=")
        if sep:
            keys[key] = string_value(value)
program = exec_arguments(keys["Exec"])
if len(program) != 1:
    sys.exit("Exec is not the program alone: %r" % program)
print(program[0], keys["TryExec"], keys["Icon"], sep="\n")
PY
}

# expect_entry ENTRY FOLDER: ENTRY validates and names FOLDER's program and icon.
expect_entry() {
  desktop-file-validate "$1" || fail "$1 does not validate"
  local read expected
  read=$(read_entry "$1") || fail "$1 cannot be read back"
  expected=$(printf '%s\n' "$2/dorvin" "$2/dorvin" "$2/dorvin.png")
  [ "$read" = "$expected" ] || fail "$1 names"$'\n'"$read"$'\n'"instead of"$'\n'"$expected"
}

# cmake --install: the entry names the prefix given at install time.
prefix="$work/prefix \$HOME \`id\` 100%"
cmake --install "$build" --prefix "$prefix" >/dev/null
expect_entry "$prefix/dorvin.desktop" "$prefix"
[ -x "$prefix/dorvin" ] && [ -f "$prefix/dorvin.png" ] || fail "the entry's program or icon is not installed"

# Staged for a package: the entry names the final folder, not the stage.
DESTDIR="$work/stage" cmake --install "$build" --prefix /opt/dorvin >/dev/null
expect_entry "$work/stage/opt/dorvin/dorvin.desktop" /opt/dorvin

# The package's entry: its command on PATH and its themed icon, by name.
sh "$script" --packaged "$work/packaged.desktop"
desktop-file-validate "$work/packaged.desktop" || fail "the package's entry does not validate"
read=$(read_entry "$work/packaged.desktop") || fail "the package's entry cannot be read back"
[ "$read" = $'dorvin\ndorvin\ndorvin' ] || fail "the package's entry names"$'\n'"$read"

# The script's quoting, for folders that the install cannot be given.
for name in plain 'space and 日本語' 'quote"d' 'back\slash' 'dollar$HOME' 'back`tick`' \
            'percent%k%%' "single'quote" 'semi;colon&amp' 'star*?[x]' '~tilde' '#hash' \
            ' leading space' 'trailing\'; do
  folder="$work/$name"
  mkdir -p "$folder"
  sh "$script" --folder "$folder" --output "$folder/dorvin.desktop"
  expect_entry "$folder/dorvin.desktop" "$folder"
done

# The menu and autostart entries, where XDG_DATA_HOME and XDG_CONFIG_HOME
# say, else under HOME; the folder is the script's own.
folder="$work/unpacked アーカイブ"
mkdir -p "$folder"
cp "$prefix/dorvin" "$prefix/dorvin.png" "$script" "$folder/"
menu="$work/data home/applications/dorvin.desktop" autostart="$work/config home/autostart/dorvin.desktop"
(cd / && XDG_DATA_HOME="$work/data home" XDG_CONFIG_HOME="$work/config home" \
   "$folder/install-menu-entry.sh" >/dev/null)
expect_entry "$menu" "$folder"
[ ! -e "$autostart" ] || fail "an autostart entry without --autostart"
(cd / && XDG_DATA_HOME="$work/data home" XDG_CONFIG_HOME="$work/config home" \
   "$folder/install-menu-entry.sh" --autostart >/dev/null)
expect_entry "$autostart" "$folder"
(XDG_DATA_HOME="$work/data home" XDG_CONFIG_HOME="$work/config home" \
   "$folder/install-menu-entry.sh" --remove >/dev/null)
[ ! -e "$menu" ] && [ ! -e "$autostart" ] || fail "--remove left an entry"
(unset XDG_DATA_HOME XDG_CONFIG_HOME; HOME="$work/home" "$folder/install-menu-entry.sh" --autostart >/dev/null)
expect_entry "$work/home/.local/share/applications/dorvin.desktop" "$folder"
expect_entry "$work/home/.config/autostart/dorvin.desktop" "$folder"

# Refused: a folder without the program, and a path no entry can hold.
mkdir -p "$work/empty"
cp "$script" "$work/empty/"
if HOME="$work/home2" "$work/empty/install-menu-entry.sh" 2>/dev/null; then fail "an entry for a folder without the program"; fi
[ ! -e "$work/home2/.local/share/applications/dorvin.desktop" ] || fail "an entry written for a folder without the program"
if sh "$script" --folder "$work/line"$'\n'"break" --output "$work/broken.desktop" 2>/dev/null; then
  fail "an entry for a path with a line break"
fi
echo "desktop-entry: the installed, staged, packaged, quoted, menu and autostart entries all validate and name their program"
