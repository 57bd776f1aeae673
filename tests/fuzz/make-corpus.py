#!/usr/bin/env python3
"""Regenerates the fuzzers' committed corpora under corpus/<fuzzer>/.

Each corpus is a few dozen small inputs: seeds from tests/data/imaging and
hand-made edge cases, among them every input that fuzzing once found to fail.
The test suite replays them (CorpusReplay.cpp); the fuzzers start from them.
Run: python3 tests/fuzz/make-corpus.py
"""

import shutil
import struct
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent
IMAGING = HERE.parent / "data" / "imaging"
CORPUS = HERE / "corpus"


def write(fuzzer, name, data):
    folder = CORPUS / fuzzer
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


def seed(fuzzer, name):
    folder = CORPUS / fuzzer
    folder.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(IMAGING / name, folder / name)


def fixture(name):
    return (IMAGING / name).read_bytes()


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


def image_file_corpus():
    fuzzer = "image_file_fuzzer"
    for name in ["jpeg-baseline.jpg", "jpeg-progressive.jpg", "jpeg-grey.jpg",
                 "jpeg-cmyk-adobe.jpg", "png-grey1.png", "png-grey16.png", "png-greyalpha.png",
                 "png-palette-trns.png", "png-interlaced.png", "png-rgba16.png", "bmp-1bit.bmp",
                 "bmp-4bit.bmp", "bmp-rle8.bmp", "bmp-32bit.bmp", "tiff-lzw.tif", "tiff-jpeg.tif",
                 "tiff-tiled.tif", "tiff-deflate.tif", "gif-animated.gif", "gif-transparent.gif",
                 "empty.jpg", "not-an-image.txt"]:
        seed(fuzzer, name)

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


if __name__ == "__main__":
    shutil.rmtree(CORPUS, ignore_errors=True)
    image_file_corpus()
    png_chunk_corpus()
    settings_corpus()
