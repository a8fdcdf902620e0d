#!/usr/bin/env bash
# Draws the wizard's pictures and glyphs with ImageMagick. The PNGs are
# committed beside this script; run it again after changing a drawing:
#   resources/wizard/art/make-art.sh resources/wizard/art
set -euo pipefail
out=${1:-$(dirname "$0")}
mkdir -p "$out"
cd "$out"
C=convert
T="-background none"
W='#FFFFFF'
ACC='#00CEEE'   # the accent of the skin (busy indicator blocks)

# Language flags, 24 x 24, with a thin frame.
$C -size 24x24 xc:none -fill '#FFFFFF' -draw 'rectangle 1,5 22,9' -fill '#1C57A5' -draw 'rectangle 1,10 22,14' \
   -fill '#D52B1E' -draw 'rectangle 1,15 22,19' -fill none -stroke '#202020' -draw 'rectangle 1,5 22,19' flag_ru.png
$C -size 24x24 xc:none -fill '#B22234' -draw 'rectangle 1,5 22,19' -fill '#FFFFFF' \
   -draw 'rectangle 1,7 22,8' -draw 'rectangle 1,11 22,12' -draw 'rectangle 1,15 22,16' \
   -fill '#3C3B6E' -draw 'rectangle 1,5 11,12' -fill '#FFFFFF' -draw 'point 3,7' -draw 'point 6,7' -draw 'point 9,7' \
   -draw 'point 4,9' -draw 'point 7,9' -draw 'point 3,11' -draw 'point 6,11' -draw 'point 9,11' \
   -fill none -stroke '#202020' -draw 'rectangle 1,5 22,19' flag_en.png

# Large-button glyphs, 24 x 24, white strokes.
$C -size 24x24 xc:none -fill none -stroke '#FF6B5E' -strokewidth 3 -draw 'line 6,6 18,18' -draw 'line 18,6 6,18' glyph_cancel.png
$C -size 24x24 xc:none -fill none -stroke '#7CDB5A' -strokewidth 3 -draw 'polyline 4,13 10,19 20,5' glyph_accept.png
$C -size 24x24 xc:none -fill "$W" -stroke none -draw 'polygon 3,12 12,4 12,9 21,9 21,15 12,15 12,20' glyph_back.png
$C -size 24x24 xc:none -fill "$W" -stroke none -draw 'polygon 21,12 12,4 12,9 3,9 3,15 12,15 12,20' glyph_next.png
$C -size 24x24 xc:none -fill '#F2F2F2' -stroke '#BDBDBD' -draw 'polygon 5,2 15,2 20,7 20,22 5,22' \
   -stroke '#7A7A7A' -strokewidth 1.5 -draw 'line 8,10 17,10' -draw 'line 8,14 17,14' -draw 'line 8,18 14,18' glyph_description.png
$C -size 24x24 xc:none -fill "$ACC" -stroke none -draw 'circle 12,12 12,2' -fill "$W" -draw 'polygon 9,7 18,12 9,17' glyph_launch.png

# Small-button images, 16 x 16.
$C -size 16x16 xc:none -fill none -stroke '#7CDB5A' -strokewidth 2.5 -draw 'polyline 2,8 6,12 14,3' small_ok.png
$C -size 16x16 xc:none -fill none -stroke '#FF6B5E' -strokewidth 2.5 -draw 'line 3,3 13,13' -draw 'line 13,3 3,13' small_cancel.png
$C -size 16x16 xc:none -fill '#E8B84A' -stroke '#A07A20' -draw 'polygon 1,3 6,3 7,5 15,5 15,14 1,14' \
   -fill '#F6D27A' -stroke none -draw 'rectangle 2,7 14,13' small_folder.png

# A document with a red band: the product's mark, used by several pictures.
doc() {  # size out
  local s=$1 o=$2
  $C -size ${s}x${s} xc:none \
     -fill '#F4F4F4' -stroke '#9A9A9A' -strokewidth $((s/64+1)) \
     -draw "polygon $((s*22/100)),$((s*6/100)) $((s*64/100)),$((s*6/100)) $((s*80/100)),$((s*22/100)) $((s*80/100)),$((s*94/100)) $((s*22/100)),$((s*94/100))" \
     -fill '#D8D8D8' -draw "polygon $((s*64/100)),$((s*6/100)) $((s*64/100)),$((s*22/100)) $((s*80/100)),$((s*22/100))" \
     -fill '#C8332B' -stroke none -draw "rectangle $((s*14/100)),$((s*56/100)) $((s*70/100)),$((s*76/100))" \
     -stroke '#B0B0B0' -strokewidth $((s/64+1)) \
     -draw "line $((s*30/100)),$((s*30/100)) $((s*70/100)),$((s*30/100))" \
     -draw "line $((s*30/100)),$((s*40/100)) $((s*70/100)),$((s*40/100))" \
     -draw "line $((s*30/100)),$((s*86/100)) $((s*70/100)),$((s*86/100))" \
     "$o"
}

# Welcome page: a document, an arrow towards the screen, and a monitor.
doc 128 welcome_1.png
$C -size 64x64 xc:none -fill "$ACC" -stroke none -draw 'polygon 6,24 36,24 36,12 58,32 36,52 36,40 6,40' welcome_2.png
doc 120 /tmp/tl_doc120.png
$C -size 256x256 xc:none \
   -fill '#2E2E30' -stroke '#8C8C8C' -strokewidth 3 -draw 'roundrectangle 14,30 242,186 8,8' \
   -fill '#1B4F72' -stroke none -draw 'rectangle 24,40 232,176' \
   -fill '#5C5C5C' -draw 'polygon 108,188 148,188 158,222 98,222' \
   -fill '#8C8C8C' -draw 'roundrectangle 70,220 186,232 4,4' \
   /tmp/tl_doc120.png -geometry +68+48 -composite welcome_3.png
rm -f /tmp/tl_doc120.png

# Completion picture: a green tick in a ring.
$C -size 173x173 xc:none -fill '#3A8F3A' -stroke '#7CDB5A' -strokewidth 6 -draw 'circle 86,86 86,10' \
   -fill none -stroke '#FFFFFF' -strokewidth 14 -draw 'polyline 48,90 76,118 126,60' complete.png

# Splash: dark gradient, the product mark and name.
doc 180 /tmp/tl_doc180.png
$C -size 712x476 gradient:'#5A5A5C'-'#262628' \
   -fill '#00CEEE' -stroke none -draw 'rectangle 0,300 712,304' \
   /tmp/tl_doc180.png -geometry +60+90 -composite \
   -font DejaVu-Sans-Bold -pointsize 40 -fill '#FFFFFF' -annotate +270+200 'Telvoria' \
   -font DejaVu-Sans -pointsize 30 -fill '#DADADA' -annotate +270+245 'PDF Viewer 4.0' \
   -font DejaVu-Sans -pointsize 14 -fill '#A0A0A0' -annotate +270+340 'Fast. Light. Yours.' \
   -strip splash.png
rm -f /tmp/tl_doc180.png

# Stored small: 8 bits per channel (ImageMagick draws with 16, which the
# installer's decoder reduces to 8 anyway), the colour type kept (RGBA where
# a picture has transparency, RGB where not), no metadata, and of the zlib
# filter and strategy settings the one that packs each picture smallest.
for f in *.png; do
  if [ "$(identify -format '%A' "$f")" = "Undefined" ] || [ "$(identify -format '%A' "$f")" = "False" ]; then
    type=PNG24
  else
    type=PNG32
  fi
  best=""
  for filter in 0 1 2 3 4 5; do
    for strategy in 0 1 2 3; do
      $C "$f" -strip -depth 8 -define png:compression-level=9 -define png:compression-filter=$filter \
         -define png:compression-strategy=$strategy -define png:exclude-chunks=all "$type:$f.try"
      if [ -z "$best" ] || [ "$(stat -c %s "$f.try")" -lt "$(stat -c %s "$best")" ]; then
        mv -f "$f.try" "$f.best"
        best=$f.best
      fi
    done
  done
  rm -f "$f.try"
  mv -f "$best" "$f"
done
# Then packed again, losslessly, with zopfli's stronger deflate (a fifth
# smaller, 3.6 KB of the installer's own part; the pixels stay the same).
for f in *.png; do
  zopflipng -y -m "$f" "$f" >/dev/null
done
