#!/bin/sh
# Regenerates banner.png, the 300 x 50 banner at the top of the about window:
# the product name and version in large white letters with a dark outline, over
# a pale background of small grey text, rows of the kind of file names the
# program gathers into one PDF. The output is byte-stable: no time or date
# chunks are written, so running the script again changes nothing.
set -eu

convert=/usr/bin/convert-im6.q16
here=$(cd "$(dirname "$0")" && pwd)
out="$here/banner.png"
title="duzere 1.0"

names="IMG_0042.JPG  scan-007.png  beach.tif  page_12.bmp  party.gif  DSC01984.JPG  \
album.pdf  map.png  IMG_0043.JPG  receipt.tif  "

# The arguments are collected in "$@" so that the texts keep their blanks.
set -- -size 300x50 "xc:#eef2f6" -font DejaVu-Sans -pointsize 6.5 -fill "#c2c9d1" \
    -gravity NorthWest
y=0
x=0
while [ "$y" -le 50 ]; do
    # Each row starts further left than the one above, so the names do not
    # line up into columns.
    set -- "$@" -annotate "+$((0 - x))+$y" "$names$names"
    y=$((y + 8))
    x=$(((x + 37) % 90))
done
set -- "$@" -gravity Center -font DejaVu-Sans-Bold -pointsize 34 -kerning 1 \
    -fill "#1f2b38" -stroke "#1f2b38" -strokewidth 6 -annotate +0+1 "$title" \
    -stroke none -fill white -annotate +0+1 "$title" \
    -strip -define png:exclude-chunks=date,time -depth 8 "PNG32:$out"

"$convert" "$@"
echo "wrote $out"
