#include "imaging/ImagePreparation.h"

#include "ImageFixtures.h"
#include "JpegFixtures.h"
#include "PixelComparison.h"
#include "PngFixtures.h"
#include "QtFileContents.h"

#include <QtEndian>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace imaging;
using namespace testsupport;

// Files built to cost memory or time. None may be decoded at its claimed cost:
// each ends early with a status, or yields only its small first frame.

namespace {

// A GIF of frames 1 x 1 pixel each, the first one red.
QByteArray MakeGif(uint16_t width, uint16_t height, int frames) {
    QByteArray gif = QByteArray("GIF89a") + Le16(width) + Le16(height);
    gif += QByteArray("\x80\x00\x00\xFF\x00\x00\x00\x00\xFF", 9);
    for (int i = 0; i < frames; ++i) {
        gif += QByteArray("\x2C\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0", 15);
    }
    gif += ';';
    return gif;
}

// zlib data of size zero bytes, made in pieces so that the test stays small.
Bytes DeflateZeros(std::size_t size) {
    z_stream z{};
    deflateInit(&z, 9);
    std::vector<Bytef> zeros(1 << 20, 0);
    Bytes out;
    std::vector<Bytef> piece(1 << 16);
    for (std::size_t done = 0; done <= size;) {
        const std::size_t n = std::min(zeros.size(), size - done);
        z.next_in = zeros.data();
        z.avail_in = static_cast<uInt>(n);
        done += n;
        const int flush = done == size ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = piece.data();
            z.avail_out = static_cast<uInt>(piece.size());
            deflate(&z, flush);
            out.insert(out.end(), piece.begin(), piece.end() - z.avail_out);
        } while (z.avail_out == 0);
        if (flush == Z_FINISH) {
            break;
        }
    }
    deflateEnd(&z);
    return out;
}

// One red pixel as 8-bit RGB IDAT data.
Bytes RedPixelIdat() {
    return Deflate({0, 0xFF, 0, 0});
}

TEST(HostileImages, HugeClaimedSizesAreNeverDecoded) {
    QByteArray jpeg = ReadImagingFixture("jpeg-baseline.jpg");
    const qsizetype sof = jpeg.indexOf("\xFF\xC0");
    ASSERT_GT(sof, 0);
    jpeg[sof + 5] = jpeg[sof + 7] = char(0xEA); // 60000 x 60000
    jpeg[sof + 6] = jpeg[sof + 8] = char(0x60);

    QByteArray bmp = ReadImagingFixture("bmp-24bit.bmp");
    qToLittleEndian<int32_t>(100000, bmp.data() + 18);
    qToLittleEndian<int32_t>(100000, bmp.data() + 22);
    // The largest claim a header can make, whose row arithmetic overflows.
    QByteArray widestBmp = bmp;
    qToLittleEndian<int32_t>(0x7FFFFFFF, widestBmp.data() + 18);
    qToLittleEndian<int32_t>(0x7FFFFFFF, widestBmp.data() + 22);

    QTemporaryDir dir;
    const std::pair<const char*, QByteArray> cases[] = {
        {"huge.png",
         AsQByteArray(MakePngOfChunks(100000, 100000, 8, 2, {{"IDAT", RedPixelIdat()}}))},
        {"huge.jpg", jpeg},
        {"huge.bmp", bmp},
        {"widest.bmp", widestBmp},
        {"huge.tif", MakeTiff(100000, 100000, 0)},
        {"huge.gif", MakeGif(65535, 65535, 1)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        ImageBitmap bitmap;
        const int status = LoadImageFile(WriteFileInto(dir, name, bytes), bitmap);
        // The claim is either seen to be larger than the file can hold, or
        // read as the size of an image too large to decode.
        if (status == IMAGING_UNKNOWN_FORMAT) {
            EXPECT_TRUE(bitmap.isNull());
            continue;
        }
        ASSERT_EQ(status, IMAGING_OK);
        EXPECT_TRUE(bitmap.exceedsPixelLimit());
        EXPECT_EQ(bitmap.decode(), IMAGING_OUT_OF_MEMORY);
        // A JPEG's preview is reduced as it is decoded; its data runs out.
        QImage preview;
        EXPECT_EQ(DrawImage24(bitmap, preview, 250),
                  bitmap.isJpeg() ? IMAGING_PLATFORM_ERROR : IMAGING_OUT_OF_MEMORY);
        EXPECT_EQ(RedrawImage24(bitmap), IMAGING_OUT_OF_MEMORY);
        EXPECT_FALSE(bitmap.isDecoded());
    }
}

// Many frames, or directories that point back at themselves: only the first
// frame is ever read.
TEST(HostileImages, EndlessFramesYieldTheFirstFrame) {
    QTemporaryDir dir;
    const std::pair<const char*, QByteArray> cases[] = {
        {"frames.gif", MakeGif(1, 1, 20000)},
        {"loop.tif", MakeTiff(1, 1, 8)},
    };
    for (const auto& [name, bytes] : cases) {
        ImageBitmap bitmap;
        ASSERT_EQ(LoadImageFile(WriteFileInto(dir, name, bytes), bitmap), IMAGING_OK) << name;
        EXPECT_EQ(QSize(bitmap.width(), bitmap.height()), QSize(1, 1)) << name;
        EXPECT_EQ(RedrawImage24(bitmap), IMAGING_OK) << name;
    }
}

// A text chunk that inflates to 256 MB: libpng stops inflating at its chunk
// limit, and the image itself is fine.
TEST(HostileImages, CompressedTextBombIsNotInflated) {
    QTemporaryDir dir;
    Bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
    const Bytes zeros = DeflateZeros(256u << 20);
    text.insert(text.end(), zeros.begin(), zeros.end());
    const std::string path = WriteFileInto(
        dir, "text.png", MakePngOfChunks(1, 1, 8, 2, {{"zTXt", text}, {"IDAT", RedPixelIdat()}}));
    ImageBitmap bitmap;
    ASSERT_EQ(LoadImageFile(path, bitmap), IMAGING_OK);
    ASSERT_EQ(RedrawImage24(bitmap), IMAGING_OK);
    EXPECT_EQ(PixelAt(bitmap.image(), 0, 0), qRgb(255, 0, 0));
}

TEST(HostileImages, ProgressiveJpegWithHundredsOfScansIsRefused) {
    QTemporaryDir dir;
    const std::string path = WriteFileInto(dir, "scans.jpg", MakeManyScanJpeg(64, 64));
    ImageBitmap bitmap;
    ASSERT_EQ(LoadImageFile(path, bitmap), IMAGING_OK);
    EXPECT_EQ(bitmap.decode(), IMAGING_UNKNOWN_FORMAT);
    EXPECT_EQ(RedrawImage24(bitmap), IMAGING_PLATFORM_ERROR);
    QImage preview;
    EXPECT_EQ(DrawImage24(bitmap, preview, 16), IMAGING_PLATFORM_ERROR);
}

} // namespace
