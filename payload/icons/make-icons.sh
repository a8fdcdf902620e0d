#!/usr/bin/env bash
# Draws the icons of the sample product's icon library:
#   pdf.ico     a PDF document: white page, folded corner, red "PDF" band
#   folder.ico  a yellow folder with the document's red band on its front,
#               the installation folder's icon
#   make-icons.sh OUT_DIR
set -euo pipefail
out=$1
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
convert -size 256x256 xc:none \
  -fill '#F5F5F5' -stroke '#9E9E9E' -strokewidth 4 -draw 'polygon 48,16 168,16 216,64 216,240 48,240' \
  -fill '#BDBDBD' -draw 'polygon 168,16 168,64 216,64' -stroke none \
  -fill '#C62828' -draw 'rectangle 32,120 224,184' \
  -fill '#FFFFFF' -draw 'rectangle 56,138 96,166' -draw 'rectangle 108,138 148,166' \
  -draw 'rectangle 160,138 200,166' \
  "$tmp/pdf.png"
convert -size 256x256 xc:none \
  -fill '#E0A526' -draw 'roundrectangle 16,40 112,84 10,10' \
  -fill '#F4C542' -draw 'roundrectangle 16,64 240,224 12,12' \
  -fill '#C62828' -draw 'rectangle 72,120 184,168' \
  -fill '#FFFFFF' -draw 'rectangle 92,136 164,152' \
  "$tmp/folder.png"
for name in pdf folder; do
  convert "$tmp/$name.png" -define icon:auto-resize=256,48,32,16 "$out/$name.ico"
done
