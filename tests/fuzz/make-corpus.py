#!/usr/bin/env python3
"""Regenerates the fuzzers' committed corpora under corpus/<fuzzer>/.

The HEIF and WebP seeds are coded from the quad of tests/data/e2e by heif-enc,
cwebp and img2webp (scripts/install-deps.sh installs them).

Each corpus is a few dozen small inputs: seeds from tests/data/imaging and
tests/data/e2e (the 640 x 480 photo among them, also damaged and cut short) and
hand-made edge cases, among them every input that fuzzing once found to fail.
The test suite replays them (CorpusReplay.cpp); the fuzzers start from them.
Run: python3 tests/fuzz/make-corpus.py
"""

import shutil
import struct
import subprocess
import tempfile
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent
IMAGING = HERE.parent / "data" / "imaging"
E2E = HERE.parent / "data" / "e2e"
CORPUS = HERE / "corpus"
FOUND = HERE / "found"


def write(fuzzer, name, data):
    folder = CORPUS / fuzzer
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


def seed(fuzzer, name):
    folder = CORPUS / fuzzer
    folder.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(IMAGING / name, folder / name)


def fixture(name):
    """A committed fixture of tests/data/imaging, else of tests/data/e2e."""
    folder = IMAGING if (IMAGING / name).exists() else E2E
    return (folder / name).read_bytes()


def found(fuzzer, name):
    """An input with which fuzzing found a fault, fixed since: replayed for good."""
    return (FOUND / fuzzer / name).read_bytes()


def seeds(fuzzer, names, prefix=b""):
    for name in names:
        write(fuzzer, name, prefix + fixture(name))


def le16(v):
    return struct.pack("<H", v)


def le32(v):
    return struct.pack("<I", v)


PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def chunk(kind, data, length=None):
    body = kind + data
    size = len(data) if length is None else length
    return struct.pack(">I", size) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def ihdr(width, height, depth=8, colour=2, interlace=0):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace))


def png(width, height, chunks, depth=8, colour=2, interlace=0, end=True):
    data = PNG_SIGNATURE + ihdr(width, height, depth, colour, interlace) + b"".join(chunks)
    return data + chunk(b"IEND", b"") if end else data


def rgb_rows(width, height):
    rows = b""
    for y in range(height):
        rows += b"\0" + bytes((x * 40 + y * 7) & 0xFF for x in range(width * 3))
    return zlib.compress(rows, 9)


def patch(data, offset, values):
    return data[:offset] + values + data[offset + len(values):]


def sof_size(jpeg, width, height):
    at = jpeg.index(b"\xff\xc0")
    return patch(jpeg, at + 5, struct.pack(">HH", height, width))


def tiff(width, height, next_directory, strip=None):
    entries = 9
    directory = 8
    data = directory + 2 + entries * 12 + 4
    out = b"II*\0" + le32(directory) + le16(entries)

    def entry(tag, kind, value):
        packed = le16(value) + le16(0) if kind == 3 else le32(value)
        return le16(tag) + le16(kind) + le32(1) + packed

    for tag, kind, value in [(256, 4, width), (257, 4, height), (258, 3, 8), (259, 3, 1),
                             (262, 3, 1), (273, 4, data), (277, 3, 1), (278, 4, height),
                             (279, 4, (width * height) & 0xFFFFFFFF)]:
        out += entry(tag, kind, value)
    out += le32(next_directory)
    pixels = width * height
    return out + (strip if strip is not None else b"\x80" * (pixels if pixels <= 4096 else 16))


def gif(width, height, frames):
    out = b"GIF89a" + le16(width) + le16(height) + b"\x80\x00\x00\xff\x00\x00\x00\x00\xff"
    out += b"\x2c\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0" * frames
    return out + b";"


def rle4_bmp():
    palette = b""
    for r, g, b in [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)]:
        palette += bytes([b, g, r, 0])
    palette += b"\0" * (12 * 4)
    runs = b"\x04\x01\x00\x00\x04\x23\x00\x00\x00\x01"
    offset = 14 + 40 + len(palette)
    header = b"BM" + le32(offset + len(runs)) + le32(0) + le32(offset)
    info = (le32(40) + le32(4) + le32(2) + le16(1) + le16(4) + le32(2) + le32(len(runs)) +
            le32(2835) + le32(2835) + le32(16) + le32(0))
    return header + info + palette + runs


def be32(v):
    return struct.pack(">I", v)


def coded(program, args, source, suffix):
    """The file a coding tool makes of a fixture of tests/data/e2e."""
    with tempfile.TemporaryDirectory() as folder:
        output = Path(folder) / ("out" + suffix)
        subprocess.run([program, *args, str(E2E / source), "-o", str(output)], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return output.read_bytes()


def heif_seeds():
    return {
        "quad.heic": coded("heif-enc", ["-q", "50"], "quad.jpg", ".heic"),
        "quad.avif": coded("heif-enc", ["-A", "-q", "50"], "quad.jpg", ".avif"),
    }


def webp_seeds():
    with tempfile.TemporaryDirectory() as folder:
        animated = Path(folder) / "animated.webp"
        subprocess.run(["img2webp", "-lossless", str(E2E / "quad.png"), str(E2E / "alpha.png"),
                        "-o", str(animated)], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        animation = animated.read_bytes()
    return {
        "quad.webp": coded("cwebp", ["-q", "50"], "quad.png", ".webp"),
        "alpha-lossless.webp": coded("cwebp", ["-lossless"], "alpha.png", ".webp"),
        "animated.webp": animation,
    }


def box(kind, payload):
    return be32(8 + len(payload)) + kind + payload


def full_box(kind, version, payload):
    return box(kind, bytes([version, 0, 0, 0]) + payload)


def find_box(data, kind):
    at = data.index(kind) - 4
    return data[at:at + struct.unpack(">I", data[at:at + 4])[0]]


def many_image_heif(single, count, width, height):
    """A HEIF of count items sharing the coded image of single, the first primary."""
    hvcc = find_box(single, b"hvcC")
    image = find_box(single, b"mdat")[8:]
    ftyp = box(b"ftyp", b"heic" + be32(0) + b"mif1heic")
    rest = (full_box(b"hdlr", 0, be32(0) + b"pict" + bytes(13)) +
            full_box(b"pitm", 0, struct.pack(">H", 1)))
    infe = b"".join(full_box(b"infe", 2, struct.pack(">HH", i, 0) + b"hvc1\0")
                    for i in range(1, count + 1))
    ipma = be32(count) + b"".join(struct.pack(">HB", i, 2) + b"\x81\x02"
                                  for i in range(1, count + 1))
    ispe = full_box(b"ispe", 0, be32(width) + be32(height))
    tail = (full_box(b"iinf", 0, struct.pack(">H", count) + infe) +
            box(b"iprp", box(b"ipco", hvcc + ispe) + full_box(b"ipma", 0, ipma)))
    iloc_size = 16 + 14 * count
    offset = len(ftyp) + 12 + len(rest) + iloc_size + len(tail) + 8
    iloc = full_box(b"iloc", 0, b"\x44\x00" + struct.pack(">H", count) + b"".join(
        struct.pack(">HHHII", i, 0, 1, offset, len(image)) for i in range(1, count + 1)))
    return ftyp + full_box(b"meta", 0, rest + iloc + tail) + box(b"mdat", image)


def heif_reader_corpus():
    fuzzer = "heif_reader_fuzzer"
    made = heif_seeds()
    for name, data in made.items():
        write(fuzzer, name, data)
        write(fuzzer, "cut-" + name, data[:len(data) // 2])
        write(fuzzer, "flipped-" + name,
              data[:len(data) * 3 // 4] + bytes(b ^ 0x5A for b in data[len(data) * 3 // 4:]))
    heic = made["quad.heic"]
    write(fuzzer, "many-images.heic", many_image_heif(heic, 50, 200, 100))
    write(fuzzer, "beyond-pixel-limit.heic", many_image_heif(heic, 1, 20000, 20000))
    write(fuzzer, "widest-claim.heic", many_image_heif(heic, 1, 0xFFFFFFFF, 0xFFFFFFFF))
    write(fuzzer, "zero-size.heic", many_image_heif(heic, 1, 0, 0))
    write(fuzzer, "smaller-claim.heic", many_image_heif(heic, 1, 20, 10))
    write(fuzzer, "file-type-only.heic", heic[:32])
    write(fuzzer, "no-primary.heic", heic.replace(b"pitm", b"xxxx"))


def webp_reader_corpus():
    fuzzer = "webp_reader_fuzzer"
    made = webp_seeds()
    for name, data in made.items():
        write(fuzzer, name, data)
        write(fuzzer, "cut-" + name, data[:len(data) // 2])
        write(fuzzer, "flipped-" + name, data[:40] + bytes(b ^ 0x5A for b in data[40:]))
    animated = made["animated.webp"]
    # The canvas of an extended file claims 16000 x 16000, and then the most.
    for label, side in (("beyond-pixel-limit", 16000), ("widest-claim", 1 << 24)):
        canvas = struct.pack("<I", side - 1)[:3]
        write(fuzzer, label + ".webp", patch(animated, 24, canvas + canvas))
    riff_lie = bytearray(made["quad.webp"])
    riff_lie[4:8] = struct.pack("<I", 0xFFFFFFF0)
    write(fuzzer, "riff-size-lie.webp", bytes(riff_lie))
    write(fuzzer, "extended-without-image.webp",
          b"RIFF" + le32(22) + b"WEBPVP8X" + le32(10) + bytes([0x10]) + bytes(3) +
          bytes([1, 0, 0, 1, 0, 0]))


def image_file_corpus():
    fuzzer = "image_file_fuzzer"
    for name in ["jpeg-baseline.jpg", "jpeg-progressive.jpg", "jpeg-grey.jpg",
                 "jpeg-cmyk-adobe.jpg", "png-grey1.png", "png-grey16.png", "png-greyalpha.png",
                 "png-palette-trns.png", "png-interlaced.png", "png-rgba16.png", "bmp-1bit.bmp",
                 "bmp-4bit.bmp", "bmp-rle8.bmp", "bmp-32bit.bmp", "tiff-lzw.tif", "tiff-jpeg.tif",
                 "tiff-tiled.tif", "tiff-deflate.tif", "gif-animated.gif", "gif-transparent.gif",
                 "empty.jpg", "not-an-image.txt"]:
        seed(fuzzer, name)
    for name, data in {**heif_seeds(), **webp_seeds()}.items():
        write(fuzzer, name, data)

    bmp = fixture("bmp-24bit.bmp")
    # The largest size a header can claim: the size of its rows once
    # overflowed 64 bits before the check that the data lies inside the file.
    write(fuzzer, "bmp-widest-claim.bmp", patch(bmp, 18, le32(0x7FFFFFFF) + le32(0x7FFFFFFF)))
    write(fuzzer, "bmp-huge-claim.bmp", patch(bmp, 18, le32(100000) + le32(100000)))
    write(fuzzer, "bmp-top-down.bmp", patch(bmp, 22, struct.pack("<i", -24)))
    write(fuzzer, "bmp-cut.bmp", bmp[:len(bmp) * 2 // 3])
    write(fuzzer, "bmp-rle4.bmp", rle4_bmp())
    write(fuzzer, "bmp-rle4-cut.bmp", rle4_bmp()[:-6])

    jpeg = fixture("jpeg-baseline.jpg")
    write(fuzzer, "jpeg-huge-claim.jpg", sof_size(jpeg, 60000, 60000))
    write(fuzzer, "jpeg-zero-width.jpg", sof_size(jpeg, 0, 24))
    write(fuzzer, "jpeg-cut.jpg", jpeg[:len(jpeg) * 2 // 3])
    write(fuzzer, "jpeg-soi-only.jpg", b"\xff\xd8\xff")

    write(fuzzer, "png-huge-claim.png", png(100000, 100000, [chunk(b"IDAT", rgb_rows(1, 1))]))
    write(fuzzer, "png-cut.png", fixture("png-rgb8.png")[:200])
    write(fuzzer, "png-signature-only.png", PNG_SIGNATURE)
    # A text chunk that inflates to 16 MB.
    bomb = zlib.compress(b"\0" * (16 << 20), 9)
    write(fuzzer, "png-text-bomb.png",
          png(1, 1, [chunk(b"zTXt", b"Comment\0\0" + bomb), chunk(b"IDAT", rgb_rows(1, 1))]))

    write(fuzzer, "tiff-directory-first.tif", tiff(16, 16, 0))
    write(fuzzer, "tiff-huge-claim.tif", tiff(100000, 100000, 0))
    write(fuzzer, "tiff-directory-loop.tif", tiff(1, 1, 8))

    write(fuzzer, "gif-huge-claim.gif", gif(65535, 65535, 1))
    write(fuzzer, "gif-many-frames.gif", gif(1, 1, 200))
    write(fuzzer, "webp-header.webp", b"RIFF\0\0\0\0WEBPVP8 ")


def png_chunk_corpus():
    fuzzer = "png_chunk_fuzzer"
    for name in ["png-rgb8.png", "png-palette.png", "png-grey8.png", "png-interlaced.png",
                 "png-rgb16.png"]:
        seed(fuzzer, name)
    idat = chunk(b"IDAT", b"\1\2\3")
    text = chunk(b"tEXt", b"Comment\0x")
    plte = chunk(b"PLTE", b"ABCDEF")
    write(fuzzer, "split-data.png", png(4, 2, [idat, text, chunk(b"IDAT", b"\4\5")]))
    write(fuzzer, "palette-twice.png", png(4, 2, [plte, chunk(b"PLTE", b"abc"), idat], colour=3))
    write(fuzzer, "palette-after-data.png", png(4, 2, [idat, plte], colour=3))
    write(fuzzer, "grey.png", png(4, 2, [idat], colour=0))
    write(fuzzer, "empty-data-chunk.png", png(4, 2, [chunk(b"IDAT", b""), idat]))
    write(fuzzer, "no-data.png", png(4, 2, [text]))
    write(fuzzer, "no-end.png", png(4, 2, [idat], end=False))
    write(fuzzer, "data-after-end.png", png(4, 2, []) + idat)
    whole = png(4, 2, [idat])
    write(fuzzer, "chunk-header-cut.png", whole[:40])
    write(fuzzer, "chunk-data-cut.png", whole[:43])
    # Lengths whose sum with the chunk's frame overflows 32 bits.
    write(fuzzer, "length-overflow.png",
          PNG_SIGNATURE + ihdr(4, 2) + chunk(b"IDAT", b"\1\2\3", length=0xFFFFFFFF))
    write(fuzzer, "length-near-overflow.png",
          PNG_SIGNATURE + ihdr(4, 2) + chunk(b"IDAT", b"\1\2\3", length=0xFFFFFFF4))
    write(fuzzer, "length-past-end.png",
          PNG_SIGNATURE + ihdr(4, 2) + chunk(b"IDAT", b"\1\2\3", length=0x7FFFFFFF))
    write(fuzzer, "header-too-short.png", PNG_SIGNATURE + chunk(b"IHDR", b"\0\0\0\4"))
    write(fuzzer, "signature-only.png", PNG_SIGNATURE)
    write(fuzzer, "not-png.png", b"x" * 8 + ihdr(4, 2) + idat + chunk(b"IEND", b""))
    write(fuzzer, "huge-claim.png", png(0xFFFFFFFF, 0xFFFFFFFF, [idat]))
    write(fuzzer, "empty.png", b"")




def segment(marker, payload):
    return bytes([0xFF, marker]) + struct.pack(">H", len(payload) + 2) + payload


def jpeg_scan_start(jpeg):
    """The offset of the first entropy-coded byte: just after the first scan header."""
    at = 2
    while True:
        marker, length = jpeg[at + 1], struct.unpack(">H", jpeg[at + 2:at + 4])[0]
        at += 2 + length
        if marker == 0xDA:
            return at


def damaged_photos():
    """Name and bytes of the 640 x 480 photo, of copies with a few entropy-coded
    bytes changed, and of copies cut at 25, 50 and 90 %."""
    jpeg = fixture("photo.jpg")
    start = jpeg_scan_start(jpeg)
    entropy = len(jpeg) - 2 - start
    changed = bytearray(jpeg)
    for fraction in (0.2, 0.45, 0.7):
        at = start + int(entropy * fraction)
        # Never a new marker: 0xFF would end the entropy-coded data.
        changed[at] = (changed[at] ^ 0x5A) if changed[at] ^ 0x5A != 0xFF else 0x00
    zeroed = bytearray(jpeg)
    at = start + entropy // 3
    zeroed[at:at + 16] = bytes(16)
    out = [("photo.jpg", jpeg), ("photo-bytes-changed.jpg", bytes(changed)),
           ("photo-bytes-zeroed.jpg", bytes(zeroed))]
    for percent in (25, 50, 90):
        out.append((f"photo-cut-{percent}.jpg", jpeg[:len(jpeg) * percent // 100]))
    return out


JPEG_SEEDS = ["jpeg-baseline.jpg", "jpeg-progressive.jpg", "jpeg-grey.jpg",
              "jpeg-cmyk-adobe.jpg", "orientation-6.jpg", "arith.jpg"]


def jpeg_structure_corpus():
    fuzzer = "jpeg_structure_fuzzer"
    seeds(fuzzer, JPEG_SEEDS)
    for name, data in damaged_photos():
        write(fuzzer, name, data)
    frame = segment(0xC0, b"\x08\x00\x01\x00\x01\x01\x01\x11\x00")
    scan = segment(0xDA, b"\x01\x01\x00\x00\x3F\x00")
    write(fuzzer, "soi-only.jpg", b"\xFF\xD8")
    write(fuzzer, "minimal.jpg", b"\xFF\xD8" + frame + scan + b"\x12\x34\xFF\xD9")
    write(fuzzer, "end-without-frame.jpg", b"\xFF\xD8\xFF\xD9")
    write(fuzzer, "end-without-scan.jpg", b"\xFF\xD8" + frame + b"\xFF\xD9")
    write(fuzzer, "scan-before-frame.jpg", b"\xFF\xD8" + scan + frame + b"\x00\xFF\xD9")
    write(fuzzer, "length-zero.jpg", b"\xFF\xD8\xFF\xE0\x00\x00" + frame + scan + b"\xFF\xD9")
    write(fuzzer, "length-one.jpg", b"\xFF\xD8\xFF\xE0\x00\x01" + frame + scan + b"\xFF\xD9")
    write(fuzzer, "segment-past-end.jpg", b"\xFF\xD8" + frame + b"\xFF\xE1\xFF\xFFExif")
    write(fuzzer, "fill-bytes.jpg",
          b"\xFF\xD8\xFF\xFF\xFF" + frame + b"\xFF\xFF" + scan + b"\x01\xFF\xFF\xFF\xD9")
    # Stuffed zeros, restart markers and a marker without a segment inside the
    # entropy-coded data, then a second scan.
    write(fuzzer, "entropy-markers.jpg",
          b"\xFF\xD8" + frame + scan + b"\x12\xFF\x00\x34\xFF\xD0\x56\xFF\xD7\xFF\x01" +
          segment(0xC4, b"\x00" * 17) + scan + b"\x78\xFF\xD9")
    write(fuzzer, "second-start.jpg", b"\xFF\xD8" + frame + b"\xFF\xD8" + scan + b"\xFF\xD9")
    write(fuzzer, "marker-zero.jpg", b"\xFF\xD8" + frame + b"\xFF\x00" + scan + b"\xFF\xD9")
    write(fuzzer, "junk-after-end.jpg",
          b"\xFF\xD8" + frame + scan + b"\xFF\xD9" + b"\xFF\x00junk\xFF")
    write(fuzzer, "ends-in-ff.jpg", b"\xFF\xD8" + frame + scan + b"\x12\xFF")
    write(fuzzer, "no-start.jpg", b"\xFF\xE0" + frame + scan + b"\xFF\xD9")
    write(fuzzer, "empty.jpg", b"")


def png_pass_through_corpus():
    fuzzer = "png_pass_through_fuzzer"
    # They pass: 8-bit truecolour, palette and grey. They do not: interlaced,
    # alpha, 16 bits, palette transparency.
    seeds(fuzzer, ["png-rgb8.png", "png-palette.png", "png-grey8.png", "png-interlaced.png",
                   "png-rgba8.png", "png-rgb16.png", "png-palette-trns.png"])
    plte = chunk(b"PLTE", b"\xFF\x00\x00\x00\xFF\x00")
    rows = rgb_rows(4, 2)
    grey_rows = zlib.compress(b"\0\x10\x20\x30\x40\0\x50\x60\x70\x80", 9)
    write(fuzzer, "rgb.png", png(4, 2, [chunk(b"IDAT", rows)]))
    write(fuzzer, "grey.png", png(4, 2, [chunk(b"IDAT", grey_rows)], colour=0))
    write(fuzzer, "palette.png", png(4, 2, [plte, chunk(b"IDAT", grey_rows)], colour=3))
    write(fuzzer, "split-data.png",
          png(4, 2, [chunk(b"IDAT", rows[:5]), chunk(b"IDAT", rows[5:])]))
    write(fuzzer, "data-around-text.png", png(4, 2, [chunk(b"IDAT", rows[:5]),
                                                     chunk(b"tEXt", b"Comment\0x"),
                                                     chunk(b"IDAT", rows[5:])]))
    write(fuzzer, "text-after-data.png",
          png(4, 2, [chunk(b"IDAT", rows), chunk(b"tEXt", b"Comment\0x")]))
    bad_crc = bytearray(png(4, 2, [chunk(b"IDAT", rows)]))
    bad_crc[-13] ^= 1
    write(fuzzer, "bad-checksum.png", bytes(bad_crc))
    write(fuzzer, "no-palette.png", png(4, 2, [chunk(b"IDAT", grey_rows)], colour=3))
    write(fuzzer, "palette-after-data.png",
          png(4, 2, [chunk(b"IDAT", grey_rows), plte], colour=3))
    write(fuzzer, "palette-twice.png", png(4, 2, [plte, plte, chunk(b"IDAT", grey_rows)], colour=3))
    write(fuzzer, "palette-odd-length.png",
          png(4, 2, [chunk(b"PLTE", b"\1\2\3\4"), chunk(b"IDAT", grey_rows)], colour=3))
    write(fuzzer, "transparency.png",
          png(4, 2, [chunk(b"tRNS", b"\0\0\0\0\0\0"), chunk(b"IDAT", rows)]))
    write(fuzzer, "filter-five.png",
          png(2, 1, [chunk(b"IDAT", zlib.compress(b"\5\1\2\3\4\5\6", 9))]))
    write(fuzzer, "rows-short.png", png(4, 3, [chunk(b"IDAT", rows)]))
    write(fuzzer, "rows-long.png", png(4, 1, [chunk(b"IDAT", rows)]))
    write(fuzzer, "after-stream.png", png(4, 2, [chunk(b"IDAT", rows + b"\0\0")]))
    write(fuzzer, "empty-data-chunk.png", png(4, 2, [chunk(b"IDAT", b""), chunk(b"IDAT", rows)]))
    write(fuzzer, "no-end.png", png(4, 2, [chunk(b"IDAT", rows)], end=False))
    write(fuzzer, "junk-after-end.png", png(4, 2, [chunk(b"IDAT", rows)]) + b"junk")
    write(fuzzer, "widest-claim.png", png(0x7FFFFFFF, 1, [chunk(b"IDAT", rows)]))
    write(fuzzer, "beyond-widest.png", png(0x80000000, 1, [chunk(b"IDAT", rows)]))
    write(fuzzer, "zero-width.png", png(0, 2, [chunk(b"IDAT", rows)]))
    write(fuzzer, "header-only.png", png(4, 2, [], end=False))
    write(fuzzer, "empty.png", b"")


def exif_payload(big_endian, entries, directory=8, magic=42, prefix=b"Exif\0\0", count=None):
    order = ">" if big_endian else "<"
    out = prefix + (b"MM" if big_endian else b"II") + struct.pack(order + "HI", magic, directory)
    out += struct.pack(order + "H", len(entries) if count is None else count)
    for tag, kind, number, value in entries:
        packed = struct.pack(order + "HH", value, 0) if kind == 3 else struct.pack(order + "I",
                                                                                  value)
        out += struct.pack(order + "HHI", tag, kind, number) + packed
    return out + struct.pack(order + "I", 0)


def app1_payload(jpeg):
    at = 2
    while jpeg[at + 1] != 0xE1:
        at += 2 + struct.unpack(">H", jpeg[at + 2:at + 4])[0]
    length = struct.unpack(">H", jpeg[at + 2:at + 4])[0]
    return jpeg[at + 4:at + 2 + length]


def exif_orientation_corpus():
    fuzzer = "exif_orientation_fuzzer"
    for v in (1, 6, 7, 8):
        write(fuzzer, f"from-orientation-{v}.jpg.exif", app1_payload(fixture(f"orientation-{v}.jpg")))
    width = (0x0100, 3, 1, 640)
    for big in (False, True):
        order = "be" if big else "le"
        write(fuzzer, f"{order}-after-width.exif",
              exif_payload(big, [width, (0x0112, 3, 1, 5), (0x0101, 3, 1, 480)]))
        write(fuzzer, f"{order}-value-zero.exif", exif_payload(big, [(0x0112, 3, 1, 0)]))
        write(fuzzer, f"{order}-value-nine.exif", exif_payload(big, [(0x0112, 3, 1, 9)]))
    write(fuzzer, "long-type.exif", exif_payload(False, [(0x0112, 4, 1, 6)]))
    write(fuzzer, "two-values.exif", exif_payload(True, [(0x0112, 3, 2, 6)]))
    write(fuzzer, "wrong-magic.exif", exif_payload(False, [(0x0112, 3, 1, 6)], magic=43))
    write(fuzzer, "directory-in-header.exif", exif_payload(False, [(0x0112, 3, 1, 6)], directory=4))
    write(fuzzer, "directory-past-end.exif",
          exif_payload(True, [(0x0112, 3, 1, 6)], directory=0xFFFFFFF0))
    write(fuzzer, "entries-cut.exif",
          exif_payload(False, [width, (0x0112, 3, 1, 6)], count=0xFFFF)[:-10])
    write(fuzzer, "many-entries.exif", exif_payload(True, [width] * 300 + [(0x0112, 3, 1, 3)]))
    write(fuzzer, "no-exif-header.exif", exif_payload(False, [(0x0112, 3, 1, 6)], prefix=b""))
    write(fuzzer, "odd-order.exif", b"Exif\0\0IM\x2a\0\x08\0\0\0\0\0")
    write(fuzzer, "header-only.exif", b"Exif\0\0")
    write(fuzzer, "empty.exif", b"")


def tiff_pages(width, height, pages, last_link=0):
    """tiff()'s file with more directories appended, each linking to the next."""
    base = bytearray(tiff(width, height, 0))
    first = bytes(base[8:8 + 114])
    previous = 8
    for _ in range(1, pages):
        at = len(base)
        base[previous + 110:previous + 114] = le32(at)
        base += first
        previous = at
    base[previous + 110:previous + 114] = le32(last_link)
    return bytes(base)


def tiff_pages_corpus():
    fuzzer = "tiff_pages_fuzzer"
    tiffs = HERE.parent / "data" / "tiff"
    for name in ("three-pages.tif", "sideways-6.tif"):
        write(fuzzer, name, (tiffs / name).read_bytes())
    write(fuzzer, "one-page.tif", tiff(4, 4, 0))
    write(fuzzer, "forty-pages.tif", tiff_pages(3, 2, 40))
    write(fuzzer, "links-to-itself.tif", tiff(4, 4, 8))
    write(fuzzer, "third-links-to-first.tif", tiff_pages(4, 4, 3, 8))
    write(fuzzer, "links-into-second.tif", tiff_pages(4, 4, 3, 8 + 114 + 16 + 2))
    write(fuzzer, "link-past-end.tif", tiff_pages(4, 4, 2, 0xFFFFFF00))
    write(fuzzer, "link-into-header.tif", tiff_pages(4, 4, 2, 4))
    write(fuzzer, "entries-past-end.tif", patch(tiff(4, 4, 0), 8, le16(0xFFFF)))
    second = 8 + 114 + 16  # the first directory, then its strip of 4 x 4 bytes
    strip_offset = second + 2 + 5 * 12 + 8
    write(fuzzer, "second-strip-outside.tif",
          patch(tiff_pages(4, 4, 2), strip_offset, le32(0x7FFFFFFF)))
    write(fuzzer, "big-tiff.tif", b"II+\0\x08\0\0\0\x10\0\0\0\0\0\0\0")
    write(fuzzer, "header-only.tif", b"II*\0")
    write(fuzzer, "empty.tif", b"")


def png_exif_corpus():
    fuzzer = "png_exif_fuzzer"
    write(fuzzer, "from-orientation-6.jpg.exif",
          app1_payload(fixture("orientation-6.jpg"))[6:])
    for big in (False, True):
        order = "be" if big else "le"
        write(fuzzer, f"{order}-six.exif", exif_payload(big, [(0x0112, 3, 1, 6)], prefix=b""))
        write(fuzzer, f"{order}-value-nine.exif", exif_payload(big, [(0x0112, 3, 1, 9)], prefix=b""))
    write(fuzzer, "with-exif-mark.exif", exif_payload(False, [(0x0112, 3, 1, 6)]))
    write(fuzzer, "entries-cut.exif",
          exif_payload(False, [(0x0100, 3, 1, 640), (0x0112, 3, 1, 6)], prefix=b"",
                       count=0xFFFF)[:-10])
    write(fuzzer, "directory-past-end.exif",
          exif_payload(True, [(0x0112, 3, 1, 6)], directory=0xFFFFFFF0, prefix=b""))
    write(fuzzer, "empty.exif", b"")


def image_header_corpus():
    fuzzer = "image_header_fuzzer"
    seeds(fuzzer, ["jpeg-baseline.jpg", "jpeg-progressive.jpg", "jpeg-cmyk-adobe.jpg",
                   "orientation-6.jpg", "arith.jpg", "png-rgb8.png", "png-palette.png",
                   "png-interlaced.png", "png-rgba16.png", "bmp-1bit.bmp", "bmp-24bit.bmp",
                   "bmp-rle8.bmp", "bmp-32bit.bmp", "tiff-lzw.tif", "tiff-tiled.tif",
                   "tiff-multipage.tif", "tiff-jpeg.tif", "gif-plain.gif", "gif-animated.gif"])
    for name, data in damaged_photos():
        if name != "photo-bytes-zeroed.jpg":
            write(fuzzer, name, data)
    jpeg = fixture("jpeg-baseline.jpg")
    write(fuzzer, "jpeg-huge-claim.jpg", sof_size(jpeg, 60000, 60000))
    write(fuzzer, "jpeg-zero-height.jpg", sof_size(jpeg, 32, 0))
    write(fuzzer, "png-cut.png", fixture("png-rgb8.png")[:60])
    write(fuzzer, "png-huge-claim.png", png(100000, 100000, [chunk(b"IDAT", rgb_rows(1, 1))]))
    bmp = fixture("bmp-24bit.bmp")
    write(fuzzer, "bmp-cut.bmp", bmp[:len(bmp) // 2])
    write(fuzzer, "bmp-lowest.bmp", patch(bmp, 22, struct.pack("<i", -2**31)))
    write(fuzzer, "bmp-top-down.bmp", patch(bmp, 22, struct.pack("<i", -24)))
    write(fuzzer, "bmp-rle4-cut.bmp", rle4_bmp()[:-6])
    write(fuzzer, "gif-huge-screen.gif", gif(65535, 65535, 1))
    write(fuzzer, "gif-no-image.gif", gif(4, 4, 0))
    write(fuzzer, "tiff-directory-loop.tif", tiff(1, 1, 8))
    write(fuzzer, "tiff-strip-past-end.tif", tiff(16, 16, 0, strip=b"\x80" * 100))
    write(fuzzer, "tiff-big.tif", b"II+\0\x08\0\0\0\x10\0\0\0\0\0\0\0")
    write(fuzzer, "not-an-image.txt", fixture("not-an-image.txt"))
    for name, data in {**heif_seeds(), **webp_seeds()}.items():
        write(fuzzer, name, data)
        write(fuzzer, "cut-" + name, data[:len(data) // 2])


def jpeg_reencode_corpus():
    fuzzer = "jpeg_reencode_fuzzer"
    seeds(fuzzer, JPEG_SEEDS + ["cmyk.jpg", "grey.jpg"])
    for name, data in damaged_photos():
        write(fuzzer, name, data)
    jpeg = fixture("jpeg-baseline.jpg")
    write(fuzzer, "huge-claim.jpg", sof_size(jpeg, 60000, 60000))
    write(fuzzer, "side-beyond-jpeg.jpg", sof_size(jpeg, 65535, 1))
    write(fuzzer, "taller-than-stored.jpg", sof_size(jpeg, 32, 40))
    write(fuzzer, "narrower-than-stored.jpg", sof_size(jpeg, 7, 24))
    progressive = fixture("jpeg-progressive.jpg")
    write(fuzzer, "progressive-cut.jpg", progressive[:len(progressive) * 3 // 4])
    write(fuzzer, "found-double-free-after-damage.jpg",
          found(fuzzer, "double-free-after-damage.jpg"))


# The options of each mode of the preparation fuzzer, chosen by its first
# byte: PagePreparationFuzzer.cpp's OptionsOfMode.
PAGE_MODES = {
    0: ("reencoded", ["photo.jpg", "photo-bytes-changed.jpg", "photo-cut-50.jpg",
                      "png-rgba8.png", "gif-transparent.gif", "line.png"]),
    1: ("passed", ["jpeg-cmyk-adobe.jpg", "photo-cut-90.jpg", "arith.jpg", "png-rgb8.png"]),
    2: ("passed-by-file", ["jpeg-grey.jpg", "photo-bytes-changed.jpg", "photo-cut-25.jpg"]),
    3: ("lossless", ["png-rgb8.png", "png-palette.png", "png-interlaced.png", "bmp-24bit.bmp",
                     "tiff-lzw.tif", "jpeg-baseline.jpg"]),
    4: ("scaled", ["jpeg-baseline.jpg", "tiff-tiled.tif", "line.png"]),
    5: ("scaled-lossless", ["png-rgb8.png", "bmp-4bit.bmp", "small.png"]),
    6: ("on-white", ["png-rgba8.png", "gif-transparent.gif", "png-palette-trns.png",
                    "png-greyalpha.png", "photo.jpg", "photo-cut-50.jpg"]),
    7: ("alpha-kept-lossless", ["png-rgba8.png", "png-greyalpha.png", "png-rgba16.png",
                                "png-grey8.png"]),
    8: ("alpha-kept-scaled", ["png-rgba8.png", "gif-transparent.gif"]),
    9: ("upright", ["orientation-6.jpg", "orientation-3.jpg"]),
    10: ("upright-passed", ["orientation-5.jpg", "orientation-8.jpg"]),
    11: ("upright-lossless-alpha", ["orientation-7.jpg", "png-rgba8.png"]),
}


def page_preparation_corpus():
    fuzzer = "page_preparation_fuzzer"
    made = dict(damaged_photos())
    # Wider than a JPEG can be: stored losslessly unless scaled below that.
    made["line.png"] = png(70000, 1, [chunk(b"IDAT", zlib.compress(bytes(1 + 70000 * 3), 9))])
    made["small.png"] = png(4, 2, [chunk(b"IDAT", rgb_rows(4, 2))])
    for mode, (label, names) in PAGE_MODES.items():
        for name in names:
            data = made[name] if name in made else fixture(name)
            write(fuzzer, f"{mode:02d}-{label}-{name}", bytes([mode]) + data)
    write(fuzzer, "00-reencoded-found-double-free-after-damage.jpg",
          b"\0" + found("jpeg_reencode_fuzzer", "double-free-after-damage.jpg"))
    jpeg = fixture("jpeg-baseline.jpg")
    write(fuzzer, "00-reencoded-huge-claim.jpg", b"\0" + sof_size(jpeg, 60000, 60000))
    write(fuzzer, "01-passed-huge-claim.jpg", b"\1" + sof_size(jpeg, 60000, 60000))
    write(fuzzer, "03-lossless-huge-claim.png",
          b"\3" + png(100000, 100000, [chunk(b"IDAT", rgb_rows(1, 1))]))
    write(fuzzer, "03-lossless-not-an-image.txt", b"\3" + fixture("not-an-image.txt"))
    write(fuzzer, "mode-only", b"\0")


def settings_corpus():
    fuzzer = "settings_file_fuzzer"

    def write_text(name, text, encoding="utf-8"):
        write(fuzzer, name, text.encode(encoding) if isinstance(text, str) else text)

    keys_pdf = ["JpgCompression = 1", "JpgQuality = 8", "ImageScaling = 100",
                "ResizeOnlyIfWider = 0", "EnlargeToFit = 0", "PaperOrientation = 1",
                "PaperFormat = 5", "PdfStartup = 1", "KeepAspect = 1", "DisplayHeader = 0",
                "HeaderFontSize = 10", "HeaderDisplayWhat = 1", "HeaderDisplayWhere = 1",
                "HeaderDisplayAlign = 1", "DocAuthor = Jos\u00e9", "SaveAuthor = 1",
                "DocTitle = Holiday", "SaveTitle = 1"]
    keys_thumb = ["ThumbLocked = 1", "ThumbSide = 2", "ThumbSize = 2", "ThumbColor = 1"]
    keys_general = ["StayOnTop = 0", "RememberWinPos = 1", "ShowThumbs = 0", "X = 10",
                    "Y = 20", "W = 900", "H = 700", "RememberLastDirectory = 1",
                    "SaveSameDirAsFiles = 0", "LastDirectory = /tmp", "ClearBeforeDrop = 0",
                    "ShowOptions = 1", "ShowFullPath = 0", "SortAfterDrop = 1", "OpenPdf = 0",
                    "OpenDir = 1", "Confirmations = 1", "MemoryLoad = 1", "ShowSizeCondensed = 1",
                    "SortIncludingPath = 0", "Preprocessing = 1", "DocTitleFromFileName = 0",
                    "DeleteLogIfSuccessful = 0", "EnableSubFolders = 0", "JpgNoRecompression = 0"]

    def ini(pdf=keys_pdf, thumb=keys_thumb, general=keys_general, end="\r\n"):
        lines = (["; Configuration file", "[PDF creation]"] + pdf + ["[Thumbnail]"] + thumb +
                 ["[General]"] + general)
        return end.join(lines) + end

    write_text("saved.ini", ini())
    write_text("lf-line-ends.ini", ini(end="\n"))
    write_text("cr-line-ends.ini", ini(end="\r"))
    write_text("bom.ini", "\ufeff" + ini())
    write_text("empty.ini", "")
    write_text("out-of-range.ini", ini(
        pdf=["JpgQuality = 0", "ImageScaling = 100000", "PaperFormat = -3",
             "HeaderFontSize = 2147483648", "PaperOrientation = 9223372036854775807"],
        general=["W = 1", "H = -1", "X = -100000", "Y = 100000", "MemoryLoad = 99"]))
    write_text("overflowing-numbers.ini", ini(
        pdf=["JpgQuality = 99999999999999999999999999", "ImageScaling = -9223372036854775809",
             "PaperFormat = 0x10", "HeaderFontSize = 1e3", "ResizeOnlyIfWider = +7",
             "KeepAspect = 1.5", "DisplayHeader = ", "JpgCompression = one"]))
    write_text("no-sections.ini", "JpgQuality = 3\r\nW = 640\r\n")
    write_text("wrong-sections.ini", ini(pdf=keys_general, general=keys_pdf))
    write_text("repeated.ini", ini() + ini(pdf=["JpgQuality = 2"], thumb=[], general=["W = 700"]))
    write_text("damaged-lines.ini",
               "[PDF creation\r\n= 5\r\nJpgQuality\r\nJpgQuality ==== 4\r\n[]\r\n"
               "[General]]\r\n  W\t=\t800  \r\n\tH = 600\r\n;W = 1\r\n#H = 1\r\n")
    write_text("nul-bytes.ini", b"[PDF creation]\r\nJpgQuality = 5\0 9\r\nDocAuthor = a\0b\r\n")
    write_text("invalid-utf8.ini", b"[PDF creation]\r\nDocAuthor = \xff\xfe\xc3\r\n"
                                   b"DocTitle = \xed\xa0\x80\r\nSaveAuthor = 1\r\n")
    write_text("long-line.ini", "[PDF creation]\r\nDocTitle = " + "x" * 4000 + "\r\n" +
               "J" * 3000 + " = 1\r\n")
    write_text("last-directory.ini", "[General]\r\nRememberLastDirectory = 1\r\n"
               "LastDirectory = /no/such/folder/\r\nLastDirectory = ../..\r\n")


ICC = Path("/usr/share/color/icc/ghostscript")


def icc_parts(profile, count, order=None):
    size = -(-len(profile) // count)
    parts = [segment(0xE2, b"ICC_PROFILE\0" + bytes([n + 1, count]) + profile[n * size:(n + 1) * size])
             for n in range(count)]
    return b"".join(parts[n] for n in (order or range(count)))


def colour_profile_corpus():
    fuzzer = "colour_profile_fuzzer"
    romm = (ICC / "rommrgb.icc").read_bytes()
    grey = (ICC / "sgray.icc").read_bytes()
    jpeg = fixture("jpeg-baseline.jpg")
    with_parts = lambda parts: jpeg[:2] + parts + jpeg[2:]
    write(fuzzer, "profile-rgb.icc", romm)
    write(fuzzer, "profile-grey.icc", grey)
    write(fuzzer, "profile-tags-beyond.icc", romm[:128] + struct.pack(">I", 0x7FFFFFFF) + romm[132:])
    write(fuzzer, "jpeg-one-part.jpg", with_parts(icc_parts(romm, 1)))
    write(fuzzer, "jpeg-parts-out-of-order.jpg", with_parts(icc_parts(romm, 3, [2, 0, 1])))
    write(fuzzer, "jpeg-part-missing.jpg", with_parts(icc_parts(romm, 3, [0, 2])))
    write(fuzzer, "jpeg-part-repeated.jpg", with_parts(icc_parts(romm, 2, [0, 0, 1])))
    write(fuzzer, "jpeg-grey-profile.jpg", with_parts(icc_parts(grey, 1)))
    write(fuzzer, "jpeg-cut-in-a-part.jpg", with_parts(icc_parts(romm, 2))[:400])
    write(fuzzer, "jpeg-fill-bytes.jpg", jpeg[:2] + b"\xff" * 64 + icc_parts(romm, 1)[1:] + jpeg[2:])
    ihdr_end = 8 + 25
    iccp = lambda name, data: chunk(b"iCCP", name + b"\0\0" + data)
    rgb_png = png(4, 2, [chunk(b"IDAT", rgb_rows(4, 2))])
    write(fuzzer, "png-iccp.png", rgb_png[:ihdr_end] + iccp(b"icc", zlib.compress(romm)) +
          rgb_png[ihdr_end:])
    write(fuzzer, "png-iccp-not-zlib.png", rgb_png[:ihdr_end] + iccp(b"icc", b"not zlib") +
          rgb_png[ihdr_end:])
    write(fuzzer, "png-iccp-cut.png", rgb_png[:ihdr_end] + iccp(b"icc", zlib.compress(romm)[:100]) +
          rgb_png[ihdr_end:])
    write(fuzzer, "png-iccp-no-name-end.png", rgb_png[:ihdr_end] + chunk(b"iCCP", b"n" * 90) +
          rgb_png[ihdr_end:])
    write(fuzzer, "png-iccp-inflates-large.png", rgb_png[:ihdr_end] +
          iccp(b"icc", zlib.compress(bytes(5 * 1024 * 1024), 9)) + rgb_png[ihdr_end:])
    directory = lambda count, offset: (b"II*\0" + le32(8) + le16(2) +
                                       le16(262) + le16(3) + le32(1) + le32(2) +
                                       le16(34675) + le16(7) + le32(count) + le32(offset) + le32(0))
    write(fuzzer, "tiff-tag.tif", directory(len(romm), 38) + romm)
    write(fuzzer, "tiff-tag-past-end.tif", directory(len(romm) * 4, 38) + romm)
    write(fuzzer, "tiff-tag-inline.tif", directory(4, 0x70736361))
    write(fuzzer, "tiff-directory-past-end.tif", b"II*\0" + le32(0xFFFFFFF0))


def word_layer_corpus():
    fuzzer = "word_layer_fuzzer"

    def word(text, left=10.0, top=10.0, width=40.0, height=12.0, ends=False):
        data = text.encode("utf-8") if isinstance(text, str) else text
        return (bytes([1 if ends else 0]) + struct.pack("<4f", left, top, width, height) +
                bytes([len(data)]) + data)

    nan = float("nan")
    inf = float("inf")
    write(fuzzer, "two-words", word("Hello") + word("W\u00f6rld", 60, ends=True))
    write(fuzzer, "greek-cyrillic-beyond-bmp",
          word("\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1") +
          word("\u041f\u0440\u0438\u0432\u0435\u0442", 60, ends=True) +
          word("\U0001d538", 10, 40, ends=True))
    write(fuzzer, "invalid-utf8-and-controls",
          word(b"\xff\xfe\xc3") + word(b"\x01\x02\x7f\n") + word(b"\xed\xa0\x80", ends=True))
    write(fuzzer, "boxes-not-finite", word("a", nan) + word("b", 10, inf) +
          word("c", 10, 10, -inf) + word("d", 10, 10, 10, nan, True))
    write(fuzzer, "boxes-huge-and-tiny", word("a", 3e38, 3e38, 3e38, 3e38) +
          word("b", -3e38, 10, 1e-38, 1e-38) + word("c", 0, 0, 1e-3, 1e-3, True))
    write(fuzzer, "overlapping-words-of-a-line", word("left", 50) + word("right", 10, ends=True))
    write(fuzzer, "cut-short", word("whole")[:-2])
    write(fuzzer, "empty", b"")


if __name__ == "__main__":
    shutil.rmtree(CORPUS, ignore_errors=True)
    image_file_corpus()
    png_chunk_corpus()
    settings_corpus()
    jpeg_structure_corpus()
    png_pass_through_corpus()
    exif_orientation_corpus()
    image_header_corpus()
    jpeg_reencode_corpus()
    page_preparation_corpus()
    colour_profile_corpus()
    tiff_pages_corpus()
    png_exif_corpus()
    heif_reader_corpus()
    webp_reader_corpus()
    word_layer_corpus()
