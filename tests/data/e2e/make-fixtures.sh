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

# Photos stored sideways with an EXIF orientation tag, one for each of the
# eight values: each file holds the quad turned so that the tag turns it back
# upright. The tag goes into an APP1 segment right after the start marker,
# big-endian for the odd values and little-endian for the even ones.
exif_app1() {
    v=$1
    o=$(printf '\\%03o' "$v")
    if [ $((v % 2)) -eq 1 ]; then
        printf '\377\341\000\042Exif\000\000MM\000\052\000\000\000\010\000\001\001\022\000\003\000\000\000\001\000'"$o"'\000\000\000\000\000\000'
    else
        printf '\377\341\000\042Exif\000\000II\052\000\010\000\000\000\001\000\022\001\003\000\001\000\000\000'"$o"'\000\000\000\000\000\000\000'
    fi
}
stored_turn() {
    case $1 in
    1) ;;
    2) echo -flop ;;
    3) echo -rotate 180 ;;
    4) echo -flip ;;
    5) echo -transpose ;;
    6) echo -rotate 270 ;;
    7) echo -transverse ;;
    8) echo -rotate 90 ;;
    esac
}
for v in 1 2 3 4 5 6 7 8; do
    # shellcheck disable=SC2046
    quad $(stored_turn $v) -strip -sampling-factor 1x1 -quality 92 turned.jpg
    { head -c 2 turned.jpg; exif_app1 "$v"; tail -c +3 turned.jpg; } > "orientation-$v.jpg"
done
rm -f turned.jpg

# Transparency: the quad with its left half opaque, the top-right quadrant
# half transparent and the bottom-right one fully transparent; as RGBA, as a
# palette PNG with a transparency chunk (no half transparency there: its
# top-right quadrant is opaque), and as a GIF (likewise).
alpha_fx="i<100?1:(j<50?0.5:0)"
quad -alpha set -channel A -fx "$alpha_fx" +channel $strip \
    -define png:color-type=6 -define png:bit-depth=8 alpha.png
quad -alpha set -channel A -fx "i<100?1:(j<50?1:0)" +channel $strip PNG8:alpha-palette.png
quad -alpha set -channel A -fx "i<100?1:(j<50?1:0)" +channel -strip alpha.gif

# An arithmetic-coded JPEG, which a PDF cannot hold as it is.
jpegtran -arithmetic -outfile arith.jpg quad.jpg

# A photo-like picture of 640 x 480 pixels, whose JPEG data is large enough
# that a decoder meets damage only after the encoder fed by it has written much.
"$im" -size 640x480 -seed 3 plasma:orange-navy -strip -sampling-factor 2x2 -quality 70 photo.jpg
