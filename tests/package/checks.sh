#!/usr/bin/env bash
# The Debian package as Debian and the software centres check it: lintian
# finds no error and no warning but the maintainer's mail host, which is a
# placeholder; appstreamcli accepts the packaged AppStream metadata, without
# the network.
# The copyright file grants the licence of the repository's LICENSE, word
# for word.
# Usage: checks.sh PACKAGE LICENSE
set -euo pipefail
package=$1 licence=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package checks: FAILED: $*" >&2; exit 1; }

# lintian says so when it runs as root, as the test command does; that is no finding.
lintian --tag-display-limit 0 "$package" >"$work/lintian" 2>&1 || true
cat "$work/lintian"
findings=$(grep -E '^[EW]: ' "$work/lintian" |
  grep -vE '^E: dorvin: (bogus-mail-host Maintainer|bogus-mail-host-in-debian-changelog) ' || true)
[ -z "$findings" ] || fail "lintian found:"$'\n'"$findings"
! grep -qE '^[^EWINPOX]: |^lintian: |internal error' "$work/lintian" || fail "lintian did not run through"

dpkg-deb -x "$package" "$work/root"
metainfo=("$work/root/usr/share/metainfo/"*.metainfo.xml)
[ -f "${metainfo[0]}" ] || fail "the package has no AppStream metadata in /usr/share/metainfo"
appstreamcli validate --no-net --pedantic "${metainfo[@]}" || fail "appstreamcli refuses ${metainfo[*]}"
id=$(sed -n 's|.*<id>\(.*\)</id>.*|\1|p' "${metainfo[0]}")
[ "$(basename "${metainfo[0]}")" = "$id.metainfo.xml" ] || fail "the metadata's file is not named by its id $id"
launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "${metainfo[0]}")
[ -f "$work/root/usr/share/applications/$launchable" ] || fail "the metadata launches $launchable, which the package lacks"
# The licence's paragraphs, from "Permission" on, as the copyright file
# indents them (a lone "." for an empty line).
copyright="$work/root/usr/share/doc/dorvin/copyright"
head -n1 "$copyright" | grep -q '^Format: .*copyright-format/1.0/$' || fail "the copyright file is not machine-readable"
sed -n '/^Permission/,$p' "$licence" | sed 's/^$/./; s/^/ /' >"$work/licence"
sed -n '/^License: Expat$/,$p' "$copyright" | sed -n '/^ Permission/,$p' >"$work/granted"
diff -u "$work/licence" "$work/granted" || fail "the copyright file's licence is not LICENSE's"
grep -q '^Copyright: 2026 The dorvin developers$' "$copyright" || fail "the copyright file names another holder"
grep -qx 'Copyright (c) 2026 The dorvin developers' "$licence" || fail "LICENSE names another holder"

echo "package checks: lintian finds only the placeholder mail host; appstreamcli accepts $id"
