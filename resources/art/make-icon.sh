#!/usr/bin/env bash
# Draws the installer's main icon: a dark tile with a document page, its
# folded corner and a red band, over a download arrow. Eight sizes in one
# icon group.
#   make-icon.sh OUT.ico
#
# The images XP's shell asks for (16, 32 and 48; 48 also with large icons)
# are bitmaps; every other size is stored as PNG. Windows Vista and later
# read PNG images at any size; Windows XP reads bitmaps only, and finds its
# three sizes among them. As bitmaps the 128 and 64 images would be 84 KB of
# the installer's own part, the 40 and 24 images 9 KB; as PNG packed with zopfli
# they are 4 and 2.
set -euo pipefail
out=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
convert -size 256x256 xc:none \
  -fill '#474646' -draw 'roundrectangle 8,8 247,247 36,36' \
  -fill '#F2F2F2' -draw 'polygon 64,36 156,36 196,76 196,220 64,220' \
  -fill '#BDBDBD' -draw 'polygon 156,36 156,76 196,76' \
  -fill '#C62828' -draw 'rectangle 64,96 196,136' \
  -fill '#FFFFFF' -draw 'rectangle 84,110 176,122' \
  -fill '#2E7D32' -draw 'polygon 100,160 160,160 160,176 184,176 130,226 76,176 100,176' \
  "$tmp/icon256.png"
convert "$tmp/icon256.png" -define icon:auto-resize=256,128,64,48,40,32,24,16 "$tmp/bitmaps.ico"
# The 256, 128, 64, 40 and 24 pixel images exactly as drawn into the bitmap
# icon (its images 0, 1, 2, 4 and 6), as PNG packed with zopfli (lossless).
for image in 0:256 1:128 2:64 4:40 6:24; do
  convert "$tmp/bitmaps.ico[${image%%:*}]" "$tmp/icon${image##*:}.png"
  zopflipng -y -m "$tmp/icon${image##*:}.png" "$tmp/icon${image##*:}.png" >/dev/null
done
# The icon file again, with those bitmaps replaced by the PNGs.
python3 - "$tmp/bitmaps.ico" "$tmp" "$out" <<'PY'
import struct
import sys

ico, folder, out = sys.argv[1:4]
pngs = {size: f"{folder}/icon{size}.png" for size in (256, 128, 64, 40, 24)}
data = open(ico, "rb").read()
reserved, kind, count = struct.unpack_from("<HHH", data, 0)
images = []
for i in range(count):
    w, h, colours, res, planes, bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
    body = data[offset:offset + size]
    if w == h and (w or 256) in pngs:
        body = open(pngs[w or 256], "rb").read()
    images.append((w, h, colours, res, planes, bits, body))
offset = 6 + 16 * count
header = struct.pack("<HHH", reserved, kind, count)
bodies = b""
for w, h, colours, res, planes, bits, body in images:
    header += struct.pack("<BBBBHHII", w, h, colours, res, planes, bits, len(body), offset + len(bodies))
    bodies += body
open(out, "wb").write(header + bodies)
PY
