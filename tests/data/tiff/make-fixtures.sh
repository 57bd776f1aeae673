#!/bin/sh
# Makes the TIFF fixtures of the page and orientation tests: three source
# images of different sizes and pixel formats, the three-page TIFF of them in
# that order, and the first of them stored on its side with orientation 6.
set -e
cd "$(dirname "$0")"
C=/usr/bin/convert-im6.q16
$C -size 40x30 gradient:red-blue -depth 8 -define png:color-type=2 rgb-40x30.png
$C -size 50x20 gradient:white-black -colorspace Gray -depth 8 grey-50x20.png
$C -seed 7 -size 25x60 plasma:fractal -depth 8 -define png:color-type=2 rgb-25x60.png
$C rgb-40x30.png grey-50x20.png rgb-25x60.png -define tiff:rows-per-strip=8 three-pages.tif
$C rgb-40x30.png -orient RightTop sideways-6.tif
