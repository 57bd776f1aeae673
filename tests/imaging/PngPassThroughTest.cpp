#include "imaging/PngPassThrough.h"

#include "ImageFixtures.h"
#include "PngFixtures.h"
#include "QtFileContents.h"

#include <QImageWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace testsupport;

namespace {

// The structure check takes only whole, opaque 8-bit files.
TEST(PngPassThrough, TakesOnlyWholeOpaqueEightBitFiles) {
    using imaging::PngPassThroughColour;
    QTemporaryDir dir;
    auto encode = [&](const QImage& image) {
        const QString path = dir.filePath("x.png");
        EXPECT_TRUE(QImageWriter(path).write(image));
        const QByteArray bytes = ReadFile(path);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    };
    const std::vector<uint8_t> rgb = encode(NoiseImage(20, 10, 1, QImage::Format_RGB888));
    EXPECT_EQ(imaging::PngPassThroughColourOf(rgb), PngPassThroughColour::Rgb);
    EXPECT_EQ(
        imaging::PngPassThroughColourOf(encode(NoiseImage(20, 10, 1, QImage::Format_Grayscale8))),
        PngPassThroughColour::Grey);
    EXPECT_EQ(imaging::PngPassThroughColourOf(encode(NoiseImage(20, 10, 1, QImage::Format_ARGB32))),
              PngPassThroughColour::None);
    EXPECT_EQ(imaging::PngPassThroughColourOf(encode(NoiseImage(20, 10, 1, QImage::Format_RGBX64))),
              PngPassThroughColour::None);

    // Cut short, one pixel byte changed (its checksum no longer fits), or
    // with the pixel stream's end cut off inside a chunk whose checksum fits.
    std::vector<uint8_t> truncated(rgb.begin(), rgb.end() - 20);
    EXPECT_EQ(imaging::PngPassThroughColourOf(truncated), PngPassThroughColour::None);
    std::vector<uint8_t> flipped = rgb;
    flipped[flipped.size() / 2] ^= 0x55;
    EXPECT_EQ(imaging::PngPassThroughColourOf(flipped), PngPassThroughColour::None);
    EXPECT_EQ(imaging::PngPassThroughColourOf({}), PngPassThroughColour::None);
}

// The pixel stream is inflated in pieces of 64 KiB; a row's filter type is
// found wherever a piece ends, and the stream must hold the rows exactly.
TEST(PngPassThrough, PixelStreamHoldsExactlyTheRowsWithKnownFilters) {
    struct Case {
        const char* what;
        uint32_t width; // RGB pixels
        uint32_t height;
        size_t badFilterRow; // a filter type of 5 in this row; height: none
        int extraBytes;      // bytes more (or fewer) than the rows
        bool passes;
    };
    const Case cases[] = {
        {"rows of 64 KiB, each starting a piece", 21845, 4, 4, 0, true},
        {"a bad filter at the start of a piece", 21845, 4, 2, 0, false},
        {"a bad filter in the last row of many pieces", 1000, 300, 299, 0, false},
        {"a bad filter in the first row", 1000, 300, 0, 0, false},
        {"filters 0 to 4 over many pieces", 1000, 300, 300, 0, true},
        {"one byte short", 1000, 300, 300, -1, false},
        {"one byte over", 1000, 300, 300, 1, false},
        {"a row over", 1000, 300, 300, 3001, false},
        {"one row of one pixel", 1, 1, 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t rowBytes = 1 + size_t(c.width) * 3;
        Bytes rows(rowBytes * c.height + size_t(std::max(c.extraBytes, 0)) -
                   size_t(std::max(-c.extraBytes, 0)));
        for (size_t i = 0; i < rows.size(); ++i) {
            rows[i] = static_cast<uint8_t>(i % rowBytes == 0 ? (i / rowBytes) % 5 : i * 7);
        }
        if (c.badFilterRow < c.height) {
            rows[c.badFilterRow * rowBytes] = 5;
        }
        const Bytes png = MakePngOfChunks(c.width, c.height, 8, 2, {{"IDAT", Deflate(rows, 1)}});
        EXPECT_EQ(imaging::PngPassThroughColourOf(png), c.passes
                                                            ? imaging::PngPassThroughColour::Rgb
                                                            : imaging::PngPassThroughColour::None);
    }
}

} // namespace
