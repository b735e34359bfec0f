#!/usr/bin/env bash
# Draws the program icon (a departure board with a clock) with ImageMagick,
# at every size the program ships. Run by hand after changing the design;
# dorvin.svg is the same drawing for desktops that take scalable icons.
set -euo pipefail
cd "$(dirname "$0")"
convert -size 128x128 xc:none \
 -fill '#1f3a68' -draw 'roundrectangle 6,10 121,117 18,18' \
 -fill '#2c5aa0' -draw 'roundrectangle 6,10 121,36 12,12' \
 -fill '#ffd24a' -draw 'roundrectangle 18,18 78,28 4,4' \
 -fill '#9fc3ff' -draw 'roundrectangle 84,18 110,28 4,4' \
 -fill white -stroke '#ffd24a' -strokewidth 6 -draw 'circle 64,78 64,44' \
 -stroke '#1f3a68' -strokewidth 7 -draw 'line 64,78 64,54' \
 -stroke '#e8562a' -strokewidth 6 -draw 'line 64,78 82,88' \
 -stroke none -fill '#1f3a68' -draw 'circle 64,78 64,73' dorvin-128.png
for s in 64 32 16; do convert dorvin-128.png -resize ${s}x${s} dorvin-$s.png; done
# Windows: 32 x 32 and 16 x 16 with 256 colours.
convert dorvin-32.png -colors 256 -depth 8 PNG8:ico-32.png
convert dorvin-16.png -colors 256 -depth 8 PNG8:ico-16.png
convert ico-32.png ico-16.png dorvin.ico
rm ico-32.png ico-16.png
