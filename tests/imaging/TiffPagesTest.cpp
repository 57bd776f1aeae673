// The pages of a TIFF: the bounded walk over its directory links, the header
// and pixels of a later page, and the orientation of TIFF and PNG files.

#include "imaging/TiffPages.h"

#include "ImageFixtures.h"
#include "Pixels.h"
#include "PngFixtures.h"
#include "imaging/ImageFileReader.h"

#include <QBuffer>
#include <QImageWriter>
#include <gtest/gtest.h>

using namespace imaging;
using namespace testsupport;

namespace {

// The walk starts from position 3 rather than 0, so that a walk which merely rewinds the device is
// caught. 3 is also the end of the shortest input, "II*". The bytes come by value because QBuffer
// needs an array it can point to.
TiffPages CountPages(QByteArray bytes) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(3);
    const TiffPages pages = CountTiffPages(buffer);
    EXPECT_EQ(buffer.pos(), 3) << "the walk moved the device";
    return pages;
}

// Returns the reader's status and leaves the result in header; the device is opened anew for each
// call, at its start.
int ReadHeader(QByteArray bytes, ImageHeader& header, int page) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return ReadImageHeader(buffer, header, page);
}

// Gives later pages sizes that tell them apart: page 1 is 2 wide and page 2 is 3 wide. The test
// expects page 0 to keep the 4 by 4 it asks for.
uint32_t WidthOfPage(int page) {
    return uint32_t(page + 1);
}

// Overwrites the two bytes at offset 8, where the first directory starts with its entry count.
// 65,535 entries of 12 bytes would need 786,420 bytes, far more than the small file has.
QByteArray WithEntryCount(QByteArray tiff, uint16_t entries) {
    return tiff.replace(8, 2, Le16(entries));
}

// A big-endian EXIF block whose first directory holds the orientation alone.
Bytes ExifBlock(uint16_t orientation) {
    // Header with the directory at offset 8, one entry (tag 0x0112, type 3, count 1), then a zero
    // link: 26 bytes. The value sits in the first two bytes of its four-byte field, high byte
    // first, and only the low byte of orientation is used.
    return {'M',  'M',  0, 42, 0, 0, 0, 8, 0, 1,
            0x01, 0x12, 0, 3,  0, 0, 0, 1, 0, uint8_t(orientation),
            0,    0,    0, 0,  0, 0};
}

// A PNG with the chunk just before its image data, or after it.
QByteArray PngWithChunk(const Bytes& chunk, bool beforeData) {
    const Pixels pixels{6, 4, 3, Bytes(6 * 4 * 3, 0x40)};
    const Bytes png = MakePng(pixels, {});
    if (!beforeData) {
        return AsQByteArray(InsertAfterFirstIdat(png, chunk));
    }
    QByteArray bytes = AsQByteArray(png);
    // A chunk starts with its four-byte length, so the insertion point lies 4 before the type
    // name; otherwise the new chunk would split the IDAT chunk's length from its type.
    bytes.insert(bytes.indexOf("IDAT") - 4, AsQByteArray(chunk));
    return bytes;
}

} // namespace

// Each case pairs a chain of directories with the count and the reason expected. In the third-page
// loop, the last link is 8, the offset of the first directory: three pages are counted, and the
// repeated one is not counted again.
TEST(TiffPages, WalkStopsAtTheEndOfTheLinksAndNamesWhy) {
    const struct {
        const char* name;
        QByteArray bytes;
        // Pages reached before the walk ended, so a bad link still leaves the pages before it; 0
        // means that not even the first directory could be used.
        int count;
        TiffPagesEnd end;
    } cases[] = {
        {"one page", MakeTiff(4, 4, 0), 1, TiffPagesEnd::Whole},
        {"three pages", MakeTiffPages(4, 4, 3), 3, TiffPagesEnd::Whole},
        {"a page that links to itself", MakeTiff(4, 4, 8), 1, TiffPagesEnd::Looped},
        {"the third links back to the first", MakeTiffPages(4, 4, 3, 8), 3, TiffPagesEnd::Looped},
        {"a link past the end", MakeTiffPages(4, 4, 2, 0xFFFFFF00u), 2, TiffPagesEnd::Broken},
        {"a link into the header", MakeTiffPages(4, 4, 2, 4), 2, TiffPagesEnd::Broken},
        {"a directory of 65,535 entries", WithEntryCount(MakeTiff(4, 4, 0), 0xFFFF), 0,
         TiffPagesEnd::Broken},
        {"more pages than are read", MakeTiffPages(2, 2, kMostTiffPages + 5), kMostTiffPages,
         TiffPagesEnd::Capped},
        {"no TIFF", QByteArray("II*"), 0, TiffPagesEnd::Broken},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TiffPages pages = CountPages(c.bytes);
        EXPECT_EQ(pages.count, c.count);
        EXPECT_EQ(pages.end, c.end);
        // The note is empty for a whole walk and must say something for each other ending.
        EXPECT_EQ(TiffPagesNote(pages).isEmpty(), c.end == TiffPagesEnd::Whole);
    }
}

TEST(TiffPages, LaterPageHasItsOwnHeaderAndPixels) {
    const QByteArray tiff = MakeTiffPages(4, 4, 3, 0, WidthOfPage);
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        ImageHeader header;
        ASSERT_EQ(ReadHeader(tiff, header, page), IMAGING_OK);
        EXPECT_EQ(header.page, page);
        // Reading page 0 reports all three pages, but reading a later one reports page + 1: page 1
        // gives 2, although a third page follows.
        EXPECT_EQ(header.pageCount, page == 0 ? 3 : page + 1);
        EXPECT_EQ(header.width, page == 0 ? 4 : page + 1);
        EXPECT_EQ(header.height, page == 0 ? 4 : 1);
        QByteArray bytes = tiff;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImage image;
        // The same page number goes to the decoder, whose image must have the size the header gave
        // for that page.
        ASSERT_EQ(DecodeImageFile(buffer, ImageFormat::Tiff, image, 0, 0, page), IMAGING_OK);
        EXPECT_EQ(image.size(), QSize(header.width, header.height));
        EXPECT_EQ(qGray(image.pixel(0, 0)), 0x80);
    }
    ImageHeader header;
    // Pages count from 0, so 3 is one past the last. In the next line the only page links to
    // itself, and page 1 must fail rather than show page 0 again.
    EXPECT_EQ(ReadHeader(tiff, header, 3), IMAGING_UNKNOWN_FORMAT);
    EXPECT_EQ(ReadHeader(MakeTiff(4, 4, 8), header, 1), IMAGING_UNKNOWN_FORMAT);
    // A later page whose strip lies outside the file is refused, as a first
    // page's is.
    QByteArray cut = MakeTiffPages(4, 4, 2);
    // Counted back from the end of the file, which the last directory closes: 4 bytes of link,
    // four entries of 12, then 8 forward to the value field of the fourth entry from the end. This
    // relies on the order of entries in MakeTiffPages.
    cut.replace(cut.size() - 4 - 12 * 4 + 8, 4, Le32(0x7FFFFFFF));
    // Only the second directory was changed, so the first page still reads.
    EXPECT_EQ(ReadHeader(cut, header, 0), IMAGING_OK);
    EXPECT_EQ(ReadHeader(cut, header, 1), IMAGING_UNKNOWN_FORMAT);
}

TEST(FileOrientation, TiffTagAndPngExifAreReadAndNeverApplied) {
    // 6 by 4 with one red corner: a quarter turn would swap the sides, and a half turn would move
    // the corner.
    QImage stored(6, 4, QImage::Format_RGB888);
    stored.fill(Qt::darkCyan);
    stored.setPixel(0, 0, qRgb(255, 0, 0));
    QByteArray tiff;
    {
        // The inner block ends the writer and its buffer before the bytes are used.
        QBuffer out(&tiff);
        out.open(QIODevice::WriteOnly);
        QImageWriter writer(&out, "tiff");
        writer.setTransformation(QImageIOHandler::TransformationRotate90);
        ASSERT_TRUE(writer.write(stored));
    }
    const struct {
        const char* name;
        QByteArray bytes;
        ImageFormat format;
        // 1 means as stored, and is expected where the tag is absent, empty, out of range (9) or
        // placed after the image data.
        int orientation;
    } cases[] = {
        {"TIFF turned a quarter", tiff, ImageFormat::Tiff, 6},
        {"PNG with eXIf 6", PngWithChunk(PngChunk("eXIf", ExifBlock(6)), true), ImageFormat::Png,
         6},
        {"PNG with eXIf 3", PngWithChunk(PngChunk("eXIf", ExifBlock(3)), true), ImageFormat::Png,
         3},
        {"PNG with eXIf out of range", PngWithChunk(PngChunk("eXIf", ExifBlock(9)), true),
         ImageFormat::Png, 1},
        {"PNG with eXIf after its data", PngWithChunk(PngChunk("eXIf", ExifBlock(6)), false),
         ImageFormat::Png, 1},
        {"PNG with an empty eXIf", PngWithChunk(PngChunk("eXIf", {}), true), ImageFormat::Png, 1},
        {"TIFF without the tag", MakeTiff(4, 4, 0), ImageFormat::Tiff, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageHeader header;
        ASSERT_EQ(ReadHeader(c.bytes, header, 0), IMAGING_OK);
        EXPECT_EQ(header.format, c.format);
        EXPECT_EQ(header.orientation, c.orientation);
        QByteArray bytes = c.bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImage image;
        ASSERT_EQ(DecodeImageFile(buffer, c.format, image), IMAGING_OK);
        // The pixels come as stored: the program turns them itself.
        EXPECT_EQ(image.size(), QSize(header.width, header.height));
    }
    // The loop compares sizes only; here the TIFF tagged 6 must also still have its red pixel at
    // the top left.
    QBuffer buffer(&tiff);
    buffer.open(QIODevice::ReadOnly);
    QImage image;
    ASSERT_EQ(DecodeImageFile(buffer, ImageFormat::Tiff, image), IMAGING_OK);
    EXPECT_EQ(image.size(), QSize(6, 4));
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
}
