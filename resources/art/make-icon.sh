#!/usr/bin/env bash
# Draws the installer's main icon: a dark tile with a document page, its
# folded corner and a red band, over a download arrow. Eight sizes in one
# icon group.
#   make-icon.sh OUT.ico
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
convert "$tmp/icon256.png" -define icon:auto-resize=256,128,64,48,40,32,24,16 "$out"
