#!/bin/sh
# Writes the images shared by the build job and command-line tests. Run it from
# anywhere; the output is committed, so the tests do not need ImageMagick.
set -eu
cd "$(dirname "$0")"
im=/usr/bin/convert-im6.q16

# Four flat quadrants, top-left red, top-right green, bottom-left blue,
# bottom-right yellow, so that a rendered page shows where and which way up
# the image landed.
quad() {
    "$im" -size 100x50 xc:'#ff0000' xc:'#00ff00' +append \
        \( -size 100x50 xc:'#0000ff' xc:'#ffff00' +append \) -append "$@"
}
strip="-strip -define png:exclude-chunks=date,time"

quad $strip -type TrueColor PNG24:quad.png
quad -strip -sampling-factor 1x1 -quality 92 quad.jpg
quad -strip -colorspace Gray -quality 92 grey.jpg
quad -strip -colorspace CMYK -quality 92 cmyk.jpg
quad -strip -type Palette -compress RLE BMP3:quad.bmp
quad -strip -depth 8 -compress LZW quad.tif
quad -strip quad.gif

# 401 x 301: one pixel wider than a 400-pixel limit and odd in both
# directions, so that halving it truncates.
"$im" -size 401x301 xc:'#3366cc' $strip -type TrueColor PNG24:wide.png

printf 'This is not an image.\n' > not-an-image.txt
