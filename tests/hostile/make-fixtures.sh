#!/usr/bin/env bash
# Makes the hostile suite's inputs in OUT: damaged and truncated files,
# headers that claim huge images, valid images too large for JPEG or for the
# memory, FIFOs, odd names, deep folders. Small files are written byte by
# byte; large images by make_large_png, so that nothing large is committed.
#
#   make-fixtures.sh OUT MAKE_LARGE_PNG E2E_FIXTURES
set -euo pipefail
large=$(realpath "$2")
e2e=$(realpath "$3")

if [ -d "$1" ]; then
    chmod -R u+rwX "$1"
    rm -rf "$1"
fi
mkdir -p "$1"
cd "$1"
out=$PWD

# Writes bytes given as printf escapes into FILE at OFFSET, in place.
poke() {
    printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# The byte offset of the first match of a printf-escaped pattern in FILE.
offset_of() {
    LC_ALL=C grep -obUaP "$2" "$1" | head -n 1 | cut -d: -f1
}

for format in png jpg bmp gif tif; do
    cp "$e2e/quad.$format" "quad.$format"
done
chmod 644 quad.*

# Damaged: cut short, or junk behind a valid signature.
for format in png jpg bmp gif tif; do
    size=$(stat -c %s "quad.$format")
    head -c $((size / 2)) "quad.$format" > "cut.$format"
done
printf '\x89PNG\r\n\x1a\nthis is no image at all' > junk.png
printf '\xff\xd8\xff\xe0junk' > junk.jpg
printf 'BMjunkjunkjunkjunkjunkjunkjunk' > junk.bmp
printf 'GIF89a\xff\xff\xff\xff\xf7junk' > junk.gif
printf 'II*\x00\x08\x00\x00\x00junk' > junk.tif
: > empty.jpg
printf 'This is not an image.\n' > text.png

# Bombs: small files whose headers claim images far beyond the pixel limit.
"$large" --claim 100000 100000 bomb.png
cp quad.jpg bomb.jpg
sof=$(offset_of bomb.jpg '\xff\xc0')
poke bomb.jpg $((sof + 5)) '\xea\x60\xea\x60' # 60000 x 60000
cp quad.bmp bomb.bmp
poke bomb.bmp 18 '\xa0\x86\x01\x00\xa0\x86\x01\x00' # 100000 x 100000
cp quad.gif bomb.gif
poke bomb.gif 6 '\xff\xff\xff\xff' # a 65535 x 65535 screen
# A grey TIFF of 100000 x 100000 pixels whose one strip is one byte.
{
    printf 'II*\x00\x08\x00\x00\x00'
    printf '\x06\x00'
    printf '\x00\x01\x04\x00\x01\x00\x00\x00\xa0\x86\x01\x00' # width
    printf '\x01\x01\x04\x00\x01\x00\x00\x00\xa0\x86\x01\x00' # height
    printf '\x02\x01\x03\x00\x01\x00\x00\x00\x08\x00\x00\x00' # 8 bits
    printf '\x06\x01\x03\x00\x01\x00\x00\x00\x01\x00\x00\x00' # black is zero
    printf '\x11\x01\x04\x00\x01\x00\x00\x00\x56\x00\x00\x00' # strip at 86
    printf '\x17\x01\x04\x00\x01\x00\x00\x00\x01\x00\x00\x00' # one byte long
    printf '\x00\x00\x00\x00\x7f'
} > bomb.tif
cp quad.bmp lowest.bmp
poke lowest.bmp 22 '\x00\x00\x00\x80' # a height of INT_MIN

# A valid 2 x 2 BMP stored from the top (a negative height): red, green above
# blue, white.
{
    printf 'BM\x46\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00'
    printf '\x28\x00\x00\x00\x02\x00\x00\x00\xfe\xff\xff\xff\x01\x00\x18\x00'
    printf '\x00\x00\x00\x00\x10\x00\x00\x00\x13\x0b\x00\x00\x13\x0b\x00\x00'
    printf '\x00\x00\x00\x00\x00\x00\x00\x00'
    printf '\x00\x00\xff\x00\xff\x00\x00\x00'
    printf '\xff\x00\x00\xff\xff\xff\x00\x00'
} > topdown.bmp

# A photo cut short at a quarter, a half and nine tenths: decoded, it fails
# only after many rows.
size=$(stat -c %s "$e2e/photo.jpg")
for percent in 25 50 90; do
    head -c $((size * percent / 100)) "$e2e/photo.jpg" > "photo-cut-$percent.jpg"
done

# JPEGs for the pass-through: one whose entropy data is damaged inside a
# whole file, which may pass as it is.
cp quad.jpg inside.jpg
size=$(stat -c %s inside.jpg)
poke inside.jpg $((size - 20)) '\x55'

# Valid images with a side beyond what a JPEG can hold.
"$large" 100000 1 line.png
"$large" 1080 70000 tall.png
"$large" 70000 2 wide.png

# Valid images that need much memory: one of 196 megapixels, and a folder
# of four of 100 megapixels.
"$large" 14000 14000 big196.png
mkdir four
"$large" 10000 10000 four/p1.png
for i in 2 3 4; do
    cp four/p1.png "four/p$i.png"
done

# Names: a byte that is no UTF-8, and a backslash, which is no separator here.
cp quad.jpg "$(printf 'bad\xff.jpg')"
cp quad.png 'back\slash.png'

mkfifo fifo.png

# A thousand nested folders with one image at the bottom.
mkdir nested
(
    cd nested
    for _ in $(seq 1000); do
        mkdir d
        cd d
    done
    cp "$out/quad.png" .
)

# For a user without privileges: a settings file and a folder it cannot read.
printf '[PDF creation]\r\nPaperFormat = 2\r\n' > locked.ini
chmod 000 locked.ini
mkdir -p album/locked
cp quad.png album/a.png
cp quad.png album/locked/b.png
chmod 000 album/locked
