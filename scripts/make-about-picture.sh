#!/bin/bash
# Draws the about box's picture, app/resources/orv.bmp: a 100 x 100 24-bit
# BMP of a scope screen (graticule, a damped sine trace, a square trace) over
# the product name. Needs ImageMagick 6 and the Liberation fonts
# (scripts/install-deps.sh installs both). The result is committed; run this
# only to change the picture.
set -euo pipefail
cd "$(dirname "$0")/.."
out=app/resources/orv.bmp
font=/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf

# The traces as polylines: a damped sine and a square wave.
sine=$(python3 -c '
import math
print(" ".join("%d,%d" % (6 + x, 40 - round(24 * math.exp(-x / 60) * math.sin(x / 6.5))) for x in range(0, 89)))')
square="6,62 20,62 20,50 34,50 34,62 48,62 48,50 62,50 62,62 76,62 76,50 94,50"

grid=()
for x in 6 28 50 72 94; do grid+=(-draw "line $x,8 $x,70"); done
for y in 8 23 39 55 70; do grid+=(-draw "line 6,$y 94,$y"); done

convert -size 100x100 xc:'#0d1b2a' \
  -fill '#14283d' -stroke '#2e4a66' -draw 'rectangle 6,8 94,70' \
  -stroke '#24405c' "${grid[@]}" \
  -fill none -stroke '#f5c542' -strokewidth 1.5 -draw "polyline $square" \
  -stroke '#4cff7a' -strokewidth 2 -draw "polyline $sine" \
  -stroke none -fill white -font "$font" -pointsize 20 -gravity south -annotate +0+4 'VEMO' \
  -type TrueColor BMP3:"$out"
identify "$out"
