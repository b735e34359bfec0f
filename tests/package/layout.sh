# Sourced: what a program folder, unpacked or installed, must hold.
# program_folder_problem DIR SAMPLE: prints what is wrong, nothing if all is right.
program_folder_problem() {
  local f
  for f in dorvin dorvin.txt dorvin.png dorvin.desktop; do
    [ -f "$1/$f" ] || { echo "$f missing; the folder holds: $(ls "$1" | paste -sd' ')"; return; }
  done
  [ -x "$1/dorvin" ] || { echo "the program is not executable"; return; }
  cmp -s "$2" "$1/dorvin.txt" || { echo "dorvin.txt is not the sample"; return; }
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$1/dorvin.desktop" >/dev/null 2>&1 || echo "dorvin.desktop does not validate"
  fi
}
