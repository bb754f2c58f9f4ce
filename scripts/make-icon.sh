#!/bin/bash
# Draws the main window's icon, app/resources/vemo_icon.xpm: a 32 x 32 scope
# screen (a framed graticule with a green sine trace) with a yellow "V" in its
# corner, in the colours of the about box's picture. Needs ImageMagick 6 and
# the Liberation fonts (scripts/install-deps.sh installs both). The result is
# committed; run this only to change the icon.
set -euo pipefail
cd "$(dirname "$0")/.."
out=app/resources/vemo_icon.xpm
font=/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf

sine=$(python3 -c '
import math
print(" ".join("%d,%d" % (3 + x, 17 - round(8 * math.sin(x / 4.2))) for x in range(0, 27)))')

convert -size 32x32 xc:'#0d1b2a' \
  -fill '#14283d' -stroke '#4a6c8e' -draw 'rectangle 1,1 30,30' \
  -stroke '#2e4a66' -draw 'line 10,2 10,29' -draw 'line 20,2 20,29' -draw 'line 2,11 29,11' -draw 'line 2,21 29,21' \
  -fill none -stroke '#4cff7a' -strokewidth 2 -draw "polyline $sine" \
  -stroke none -fill '#f5c542' -font "$font" -pointsize 13 -gravity northeast -annotate +3+1 'V' \
  -colors 24 -type Palette XPM:"$out"
# ImageMagick names the image after the file; the program does not care,
# but the file should say what it is.
sed -i 's/^static char \*[a-z_]*\[\]/static const char *vemo_icon[]/' "$out"
identify "$out"
