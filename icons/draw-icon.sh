#!/usr/bin/env bash
# Draws the program icon (a departure board with a clock) with ImageMagick,
# at every size the program ships. Run by hand after changing the design;
# dorvin.svg is the same drawing for desktops that take scalable icons.
#
# Each size is drawn on its own pixel grid, not shrunk from a larger one:
# the design's 128-unit coordinates are rounded to whole pixels of that
# size (strokes to at least one pixel), drawn 8 times as large and averaged
# down, so the straight edges fall on pixel edges and only the curves are
# smoothed. The Windows icon keeps every size in 32-bit colour with its
# alpha: a palette would cut the smoothed edges into dotted ones.
set -euo pipefail
cd "$(dirname "$0")"

# draw SIZE FILE
draw() {
  local size=$1 file=$2 over=8
  # A length of the design in pixels of this size, times the oversampling.
  at() { echo $(( ($1 * size + 64) / 128 * over )); }
  # The last oversampled pixel of an edge at design unit $1.
  end() { echo $(( $(at "$1") - 1 )); }
  # A stroke: at least one pixel of this size.
  width() { local w=$(( ($1 * size + 64) / 128 )); echo $(( (w < 1 ? 1 : w) * over )); }
  local big=$(( size * over ))
  # The clock: centre and radius on half pixels, so that a 1 px ring is sharp.
  local cx=$(( (64 * size * 2 + 64) / 128 * over / 2 )) cy=$(( (78 * size * 2 + 64) / 128 * over / 2 ))
  local ring=$(width 6) r=$(( (34 * size + 64) / 128 * over ))
  local radius=$(( (18 * size + 64) / 128 * over )) head=$(( (12 * size + 64) / 128 * over ))
  convert -size ${big}x${big} xc:none \
    -fill '#1f3a68' -draw "roundrectangle $(at 6),$(at 10) $(end 122),$(end 118) $radius,$radius" \
    -fill '#2c5aa0' -draw "roundrectangle $(at 6),$(at 10) $(end 122),$(end 36) $head,$head" \
    -fill '#ffd24a' -draw "rectangle $(at 18),$(at 18) $(end 78),$(end 28)" \
    -fill '#9fc3ff' -draw "rectangle $(at 84),$(at 18) $(end 110),$(end 28)" \
    -fill white -stroke '#ffd24a' -strokewidth "$ring" \
    -draw "circle $cx,$cy $cx,$(( cy - r + ring / 2 ))" \
    -stroke '#1f3a68' -strokewidth "$(width 7)" -draw "line $cx,$cy $cx,$(( cy - r * 24 / 34 ))" \
    -stroke '#e8562a' -strokewidth "$(width 6)" \
    -draw "line $cx,$cy $(( cx + r * 18 / 34 )),$(( cy + r * 10 / 34 ))" \
    -stroke none -fill '#1f3a68' -draw "circle $cx,$cy $cx,$(( cy - $(width 5) ))" \
    -scale ${size}x${size} -depth 8 "PNG32:$file"
}

# design SIZE FILE [OPTION...]: the drawing as designed (dorvin.svg), at
# 128 px or a whole multiple of it, each unit of the design that many
# pixels; the options go before the file.
design() {
  local k=$(( $1 / 128 ))
  # A point of the design; an edge's last pixel; a length.
  p() { echo $(( $1 * k )),$(( $2 * k )); }
  e() { echo $(( ($1 + 1) * k - 1 )),$(( ($2 + 1) * k - 1 )); }
  l() { echo $(( $1 * k )); }
  convert -size "$1x$1" xc:none \
   -fill '#1f3a68' -draw "roundrectangle $(p 6 10) $(e 121 117) $(p 18 18)" \
   -fill '#2c5aa0' -draw "roundrectangle $(p 6 10) $(e 121 36) $(p 12 12)" \
   -fill '#ffd24a' -draw "roundrectangle $(p 18 18) $(e 78 28) $(p 4 4)" \
   -fill '#9fc3ff' -draw "roundrectangle $(p 84 18) $(e 110 28) $(p 4 4)" \
   -fill white -stroke '#ffd24a' -strokewidth "$(l 6)" -draw "circle $(p 64 78) $(p 64 44)" \
   -stroke '#1f3a68' -strokewidth "$(l 7)" -draw "line $(p 64 78) $(p 64 54)" \
   -stroke '#e8562a' -strokewidth "$(l 6)" -draw "line $(p 64 78) $(p 82 88)" \
   -stroke none -fill '#1f3a68' -draw "circle $(p 64 78) $(p 64 73)" "${@:3}" "$2"
}

# The Linux program's sizes (the 128 px one is drawn as designed).
design 128 dorvin-128.png
convert dorvin-128.png -resize 64x64 dorvin-64.png
for s in 32 16; do draw $s dorvin-$s.png; done

# Windows: every size the shell and the window ask for, at 96 to 192 dpi,
# as bitmaps; and the 256 px one that Explorer shows for large icons, as
# designed and stored as PNG, as Windows expects an image of that size
# (a bitmap of it would take 270 KB).
sizes=(16 20 24 32 40 48 64)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for s in "${sizes[@]}"; do draw "$s" "$work/$s.png"; done
convert $(printf "$work/%s.png " "${sizes[@]}") -define icon:format=bmp "$work/bitmaps.ico"
# 8 bits a channel, as Windows reads PNG icons, and no dates: the same
# drawing makes the same file.
design 256 "PNG32:$work/256.png" -depth 8 -define png:exclude-chunk=date,time
# The bitmaps' directory, one entry more, then the PNG file as it is.
python3 - "$work/bitmaps.ico" "$work/256.png" dorvin.ico <<'EOF'
import struct
import sys

bitmaps, png, out = sys.argv[1:]
data = open(bitmaps, "rb").read()
count = struct.unpack_from("<H", data, 4)[0]
entries = [list(struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)) for i in range(count)]
images = [data[offset:offset + size] for *_, size, offset in entries]
images.append(open(png, "rb").read())
entries.append([0, 0, 0, 0, 1, 32, len(images[-1]), 0])  # 0 for 256 px
offset = 6 + 16 * len(entries)
for entry, image in zip(entries, images):
    entry[7] = offset
    offset += len(image)
with open(out, "wb") as ico:
    ico.write(struct.pack("<HHH", 0, 1, len(entries)))
    for entry in entries:
        ico.write(struct.pack("<BBBBHHII", *entry))
    for image in images:
        ico.write(image)
EOF
