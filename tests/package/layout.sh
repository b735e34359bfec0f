# Sourced: what a program folder, unpacked or installed, must hold.
# program_folder_problem DIR SAMPLE [installed]: prints what is wrong, nothing
# if all is right. Only an installed folder has a desktop entry: an unpacked
# archive does not know where it lies until its script writes one.
program_folder_problem() {
  local f files=(dorvin dorvin.txt dorvin.png install-menu-entry.sh)
  [ "${3:-}" = installed ] && files+=(dorvin.desktop)
  for f in "${files[@]}"; do
    [ -f "$1/$f" ] || { echo "$f missing; the folder holds: $(ls "$1" | paste -sd' ')"; return; }
  done
  [ -x "$1/dorvin" ] || { echo "the program is not executable"; return; }
  [ -x "$1/install-menu-entry.sh" ] || { echo "install-menu-entry.sh is not executable"; return; }
  cmp -s "$2" "$1/dorvin.txt" || { echo "dorvin.txt is not the sample"; return; }
  [ "${3:-}" = installed ] || { [ ! -e "$1/dorvin.desktop" ] || echo "an unpacked archive holds a desktop entry"; return; }
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$1/dorvin.desktop" >/dev/null 2>&1 || echo "dorvin.desktop does not validate"
  fi
}
