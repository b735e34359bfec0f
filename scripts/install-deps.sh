#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the machine lacks to pack the
# countdown's Debian package (`install-deps.sh package`, with `--windows`
# the Windows zips too), to run it from a build (`install-deps.sh run`) or
# to build and test everything (`install-deps.sh test`). Safe to run again:
# it asks apt only for what is missing.
set -euo pipefail

# The release build and its Debian package: the compiler, CMake, Qt and
# the X library the program links, and what CPack works the package's
# dependencies out with (dpkg-shlibdeps, `file`).
package_packages=(
  build-essential cmake pkg-config qt6-base-dev libgl-dev libxcb1-dev dpkg-dev file
)
# The Windows program, cross-compiled.
windows_packages=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix)
run_packages=(
  "${package_packages[@]}" fonts-ipafont-gothic
  # A virtual desktop for machines without a display, started by the
  # end-to-end driver (pytest, X properties read directly, a session bus).
  xvfb openbox tint2 xdotool x11-utils imagemagick python3-pytest python3-xlib python3-dbus
)
test_packages=(
  "${run_packages[@]}"
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  faketime libfaketime xclip strace desktop-file-utils
  # The desktops people have: a StatusNotifierItem tray on a D-Bus session,
  # Weston with XWayland, and the launchers that start desktop entries.
  xfce4-panel dbus-daemon dbus-bin weston xwayland qt6-wayland dex libglib2.0-bin
  # ss, to see which programs are connected to the compositor.
  iproute2
  # The window managers the window is tested under.
  xfwm4 metacity
  # The Debian package checked as Debian and the software centres check
  # it, and a clean Debian to install it on.
  lintian appstream debootstrap
  # The end-to-end suite's other program the user types in.
  zenity
  clang-format clang-tidy
  "${windows_packages[@]}" wine64 wine locales
)

case ${1:-test} in
  package)
    packages=("${package_packages[@]}")
    case ${2:-} in
      --windows) packages+=("${windows_packages[@]}") ;;
      '') ;;
      *) echo "usage: $0 package [--windows]" >&2; exit 2 ;;
    esac ;;
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${test_packages[@]}") ;;
  *) echo "usage: $0 package [--windows]|run|test" >&2; exit 2 ;;
esac

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${as_root[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Wine runs the Windows program in a Japanese locale, whose code page is 932.
if [ "${1:-test}" = test ] && ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
  echo "Generating the ja_JP.UTF-8 locale"
  "${as_root[@]}" sed -i 's/^# *ja_JP.UTF-8 UTF-8/ja_JP.UTF-8 UTF-8/' /etc/locale.gen
  "${as_root[@]}" locale-gen
fi
