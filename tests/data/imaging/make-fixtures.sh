#!/bin/sh
# Regenerates the imaging test fixtures in this folder. Every picture is 32 x 24
# pixels in four quadrants: red (top left), green (top right), blue (bottom
# left) and white (bottom right), unless its name says otherwise.
set -eu
cd "$(dirname "$0")"
IM=/usr/bin/convert-im6.q16

quads() {
    $IM -size 16x12 xc:red xc:lime +append \( -size 16x12 xc:blue xc:white +append \) -append "$@"
}

# JPEG
quads -quality 90 -sampling-factor 2x2 jpeg-baseline.jpg
quads -quality 90 -interlace JPEG jpeg-progressive.jpg
quads -quality 90 -colorspace Gray jpeg-grey.jpg
quads -quality 90 -colorspace CMYK jpeg-cmyk-adobe.jpg

# PNG: every colour type and depth, palette with transparency, interlaced.
quads -colorspace Gray -define png:color-type=0 -define png:bit-depth=1 png-grey1.png
quads -colorspace Gray -define png:color-type=0 -define png:bit-depth=8 png-grey8.png
quads -colorspace Gray -define png:color-type=0 -define png:bit-depth=16 png-grey16.png
quads -define png:color-type=2 -define png:bit-depth=8 png-rgb8.png
quads -define png:color-type=2 -define png:bit-depth=16 png-rgb16.png
quads -define png:color-type=3 png-palette.png
quads -interlace PNG -define png:color-type=2 png-interlaced.png
# Left half transparent: it must come out black.
quads -alpha set -channel A -fx 'i<16?0:1' +channel -define png:color-type=6 -define png:bit-depth=8 png-rgba8.png
quads -alpha set -channel A -fx 'i<16?0:1' +channel -define png:color-type=6 -define png:bit-depth=16 png-rgba16.png
quads -alpha set -channel A -fx 'i<16?0:1' +channel -colorspace Gray -define png:color-type=4 png-greyalpha.png
quads -alpha set -channel A -fx 'i<16?0:1' +channel PNG8:png-palette-trns.png

# BMP: 1, 4, 8, 24 and 32 bits, run-length encoded 8 bits.
$IM -size 32x24 pattern:checkerboard -monochrome -type bilevel BMP3:bmp-1bit.bmp
quads -colors 16 -type palette -define bmp:format=bmp3 BMP3:bmp-4bit.bmp
# More than 16 colours, so that 8 bits are needed; the PNG is its reference.
$IM -size 32x24 gradient:red-blue -colors 100 -type palette -compress None BMP3:bmp-8bit.bmp
$IM bmp-8bit.bmp -define png:color-type=2 -define png:bit-depth=8 bmp-8bit-reference.png
quads -type truecolor BMP3:bmp-24bit.bmp
quads -alpha set -type truecoloralpha BMP:bmp-32bit.bmp
$IM -size 32x24 gradient:red-blue -colors 100 -type palette -compress RLE BMP3:bmp-rle8.bmp

# TIFF: strips and tiles, each compression.
quads -depth 8 -compress None tiff-none.tif
quads -depth 16 -compress None tiff-16bit.tif
quads -depth 8 -compress LZW -define tiff:rows-per-strip=4 tiff-lzw.tif
quads -depth 8 -compress Zip tiff-deflate.tif
quads -depth 8 -compress RLE tiff-packbits.tif
quads -compress JPEG -quality 90 tiff-jpeg.tif
quads -depth 8 -compress LZW -define tiff:tile-geometry=16x16 tiff-tiled.tif
# Two pages: a 32 x 24 red page, then a 20 x 10 blue one.
$IM -size 32x24 xc:red -size 20x10 xc:blue -depth 8 tiff-multipage.tif

# GIF: plain, with a transparent left half, and animated (red, then blue).
quads gif-plain.gif
quads -alpha set -channel A -fx 'i<16?0:1' +channel gif-transparent.gif
$IM -delay 10 -size 32x24 xc:red -size 32x24 xc:blue -loop 0 gif-animated.gif

# Not images.
printf 'plain text, not an image\n' > not-an-image.txt
: > empty.jpg
