#!/usr/bin/env bash
# Runs the README's two commands as a new user would: on a minimal Debian of
# this machine's release, made afresh in a folder, holding nothing but what it
# takes to fetch the project. A machine that has had things installed by hand
# cannot show that the scripts install everything; this can.
#
#   bash scripts/fresh-machine-check.sh [FOLDER]
#
# FOLDER (default build/fresh-machine) is emptied and filled with the new
# system; the committed HEAD of this checkout is cloned into it, so commit
# first. Needs root (debootstrap, chroot, bind mounts) and takes about half an
# hour. It prints each command's outcome and time, and exits non-zero unless
# both passed. The logs stay in FOLDER/root/*.log.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
root=$(realpath -m "${1:-build/fresh-machine}")

[ "$(id -u)" -eq 0 ] || { echo "Run this as root: it makes a system with debootstrap and chroot." >&2; exit 2; }
commit=$(git rev-parse HEAD)
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
  echo "Note: uncommitted changes are not part of the check; it clones $commit."

# The release and the mirror this machine's own apt uses.
. /etc/os-release
release=$VERSION_CODENAME
mirror=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
  awk -v rel="$release" '/^URIs:/ {uri=$2} /^Suites:/ {for (i = 2; i <= NF; i++) if ($i == rel) {print uri; exit}}')
if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
  mirror=$(awk -v rel="$release" '$1 == "deb" && $3 == rel {print $2; exit}' /etc/apt/sources.list)
fi
[ -n "$mirror" ] || { echo "No Debian mirror for $release in this machine's apt sources." >&2; exit 2; }

mounts=()
unmount_all() {
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount -l "${mounts[$i]}" 2>/dev/null || true
  done
  mounts=()
}
trap unmount_all EXIT
trap 'exit 130' INT TERM

# A folder left by an earlier run may still have its mounts if that run was
# killed outright: never delete through one.
if [ -d "$root" ]; then
  if grep -q " $root/" /proc/mounts; then
    echo "$root still has mounts from an earlier run; unmount them first:" >&2
    grep " $root/" /proc/mounts | awk '{print "  " $2}' >&2
    exit 2
  fi
  rm -rf --one-file-system "$root"
fi
mkdir -p "$root"

if ! command -v debootstrap >/dev/null; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends debootstrap
fi

started=$SECONDS
echo "Making a minimal Debian $release in $root from $mirror"
debootstrap --variant=minbase "$release" "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
  { tail -n 30 "$root.debootstrap.log" >&2; exit 1; }
mv "$root.debootstrap.log" "$root/root/debootstrap.log"
# The same package sources as this machine (updates and security included),
# and its name server.
if ls /etc/apt/sources.list.d/*.sources >/dev/null 2>&1; then
  cp /etc/apt/sources.list.d/*.sources "$root/etc/apt/sources.list.d/"
  : >"$root/etc/apt/sources.list"
fi
cp -L /etc/resolv.conf "$root/etc/resolv.conf"

for part in proc sys dev dev/pts dev/shm; do
  mkdir -p "$root/$part"
  mount --bind "/$part" "$root/$part"
  mounts+=("$root/$part")
done

inside() {
  chroot "$root" /usr/bin/env -i HOME=/root USER=root LOGNAME=root TERM=dumb LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin bash -c "$1"
}

# What a person needs to fetch the project, and nothing else.
inside "apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends git ca-certificates" \
  >"$root/root/fetch-tools.log" 2>&1 || { tail -n 30 "$root/root/fetch-tools.log" >&2; exit 1; }
git clone --quiet --no-local "$repo" "$root/root/dorvin"
git -C "$root/root/dorvin" checkout --quiet "$commit"
echo "System ready after $((SECONDS - started)) s; project at $commit"

# The README's two commands, as it gives them.
run_command=$(grep -m1 -E '^\s*bash scripts/run\.sh' README.md | sed -E 's/^\s+//')
test_command=$(grep -m1 -E '^\s*bash scripts/test\.sh' README.md | sed -E 's/^\s+//')
[ -n "$run_command" ] && [ -n "$test_command" ] ||
  { echo "The README does not show its run and test commands." >&2; exit 1; }

outcome() {  # name, command: runs it in the new system and prints the verdict
  local name=$1 command=$2 begun=$SECONDS status=0
  inside "cd /root/dorvin && $command" >"$root/root/$name.log" 2>&1 || status=$?
  local spent=$((SECONDS - begun))
  if [ "$status" -eq 0 ]; then
    printf '%s: passed in %d min %02d s (%s)\n' "$name" $((spent / 60)) $((spent % 60)) "$command"
  else
    printf '%s: FAILED with status %d after %d min %02d s (%s); the end of its log:\n' \
      "$name" "$status" $((spent / 60)) $((spent % 60)) "$command"
    tail -n 40 "$root/root/$name.log" | sed 's/^/    /'
  fi
  return "$status"
}

verdict=0
outcome run "$run_command" || verdict=1
outcome test "$test_command" || verdict=1
echo "Logs: $root/root/{run,test}.log; all in $((SECONDS - started)) s"
exit "$verdict"
