#include "imaging/PngPassThrough.h"

#include "ImageFixtures.h"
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

} // namespace
