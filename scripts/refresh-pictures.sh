#!/usr/bin/env bash
# Copies the README's pictures of the window, made by the last end-to-end run
# (the README's test command), into docs, for when the window's look changes.
set -euo pipefail
cd "$(dirname "$0")/.."
made=build/test/e2e-screenshots/readme
names=(linux-unfolded linux-folded windows-unfolded windows-folded linux-tray-menu windows-tray-menu)
for name in "${names[@]}"; do
  [ -f "$made/$name.png" ] || { echo "$made/$name.png is missing: run the README's test command first" >&2; exit 1; }
done
mkdir -p docs
for name in "${names[@]}"; do cp "$made/$name.png" docs/; done
echo "Copied the pictures from $made into docs/; commit them with the change of look."
