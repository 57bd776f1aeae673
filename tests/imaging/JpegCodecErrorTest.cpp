#include "imaging/JpegEncoder.h"

#include "ImageFixtures.h"
#include "JpegFixtures.h"
#include "QtFileContents.h"
#include "imaging/ImagePreparation.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A decoder that fails part-way leaves its row encoder with some rows taken
// and no finish; an encoder that fails leaves the decoder feeding it rows.
// Either way everything both hold must be released once: these run in the
// sanitizer build too, which reports a double free or a leak.

using namespace imaging;
using namespace testsupport;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Noise compresses badly, so the encoded image outgrows any first buffer
// long before the decoder fails.
Pixels Noise(int width, int height) {
    Pixels pixels{width, height, 3, {}};
    pixels.samples.resize(static_cast<size_t>(width) * height * 3);
    uint32_t state = 12345;
    for (uint8_t& sample : pixels.samples) {
        state = state * 1664525u + 1013904223u;
        sample = static_cast<uint8_t>(state >> 24);
    }
    return pixels;
}

const QByteArray& NoisyJpeg() {
    static const QByteArray jpeg = AsQByteArray(MakeJpeg(Noise(kWidth, kHeight), 90));
    return jpeg;
}

// Where the entropy-coded data of the one scan starts.
qsizetype ScanDataStart(const QByteArray& jpeg) {
    const qsizetype sos = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    const int length = (uchar(jpeg[sos + 2]) << 8) | uchar(jpeg[sos + 3]);
    return sos + 2 + length;
}

// The file cut after this fraction of its entropy-coded data.
QByteArray CutAt(double fraction) {
    const QByteArray& jpeg = NoisyJpeg();
    const qsizetype start = ScanDataStart(jpeg);
    const qsizetype entropy = jpeg.size() - 2 - start;
    return jpeg.left(start + static_cast<qsizetype>(entropy * fraction));
}

// A stray marker in the middle of the entropy-coded data.
QByteArray DamagedInTheMiddle() {
    QByteArray jpeg = NoisyJpeg();
    const qsizetype start = ScanDataStart(jpeg);
    const qsizetype middle = start + (jpeg.size() - start) / 2;
    jpeg.replace(middle, 4, QByteArray("\xFF\xD4\xFF\xC4", 4));
    return jpeg;
}

class CountingEncoder : public JpegRowEncoder {
  public:
    using JpegRowEncoder::JpegRowEncoder;
    void row(int y, const uchar* rgb) override {
        ++rows;
        JpegRowEncoder::row(y, rgb);
    }
    int rows = 0;
};

struct DecoderFailure {
    const char* name;
    QByteArray (*bytes)();
    int fewestRows; // rows the encoder took before the decoder failed
    int mostRows;
};

TEST(JpegCodecErrors, DecoderFailingAtAnyRowReleasesTheEncoderOnce) {
    const DecoderFailure failures[] = {
        {"cut in the first rows", [] { return CutAt(0.01); }, 0, 15},
        {"cut at 25 %", [] { return CutAt(0.25); }, 80, 140},
        {"cut at 50 %", [] { return CutAt(0.50); }, 200, 260},
        {"damaged in the middle", DamagedInTheMiddle, 200, 260},
        {"cut at 90 %", [] { return CutAt(0.90); }, 400, 450},
        {"cut in the last rows", [] { return CutAt(0.995); }, 460, kHeight - 1},
    };
    QTemporaryDir dir;
    for (const DecoderFailure& failure : failures) {
        SCOPED_TRACE(failure.name);
        QByteArray bytes = failure.bytes();
        for (const bool finished : {false, true}) {
            QBuffer device(&bytes);
            ASSERT_TRUE(device.open(QIODevice::ReadOnly));
            auto encoder = std::make_unique<CountingEncoder>(90);
            EXPECT_EQ(DecodeJpegRows(device, *encoder), IMAGING_UNKNOWN_FORMAT);
            EXPECT_GE(encoder->rows, failure.fewestRows);
            EXPECT_LE(encoder->rows, failure.mostRows);
            if (finished) {
                // Finishing what the decoder left is allowed too: it gives
                // the rows so far as a whole image, which is not wrong.
                std::vector<uint8_t> out;
                encoder->finish(out);
            }
            encoder.reset();
        }
        // The same file through the whole re-encode: a named failure, no page.
        const std::string path = WriteFileInto(dir, "damaged.jpg", bytes);
        ImageBitmap bitmap;
        ASSERT_EQ(LoadImageFile(path, bitmap), IMAGING_OK);
        std::vector<uint8_t> buffer{1, 2, 3};
        EXPECT_EQ(ReencodeJpegFile(bitmap, 90, buffer), IMAGING_PLATFORM_ERROR);
        EXPECT_TRUE(buffer.empty());
    }
}

// The encoder's own failures, at its start and part-way, with the decoder
// going on to the last row.
TEST(JpegCodecErrors, EncoderFailuresEndInTheirStatus) {
    struct EncoderFailure {
        const char* name;
        size_t byteLimit;
        int width;
        int status;
    };
    const EncoderFailure failures[] = {
        {"memory refused for the first bytes", 0, kWidth, IMAGING_OUT_OF_MEMORY},
        {"memory refused part-way", 100 * 1024, kWidth, IMAGING_OUT_OF_MEMORY},
        {"a size the format cannot hold", SIZE_MAX, 70000, IMAGING_UNKNOWN_FORMAT},
    };
    for (const EncoderFailure& failure : failures) {
        SCOPED_TRACE(failure.name);
        CountingEncoder encoder(90, failure.byteLimit);
        QByteArray bytes = NoisyJpeg();
        QBuffer device(&bytes);
        ASSERT_TRUE(device.open(QIODevice::ReadOnly));
        if (failure.width == kWidth) {
            DecodeJpegRows(device, encoder);
        } else {
            EXPECT_FALSE(encoder.begin(failure.width, kHeight));
            std::vector<uchar> row(static_cast<size_t>(failure.width) * 3);
            encoder.row(0, row.data());
        }
        std::vector<uint8_t> out{1, 2, 3};
        EXPECT_EQ(encoder.finish(out), failure.status);
    }
    // Within its limit the encoder gives the whole image.
    CountingEncoder roomy(90, 10 * 1024 * 1024);
    QByteArray bytes = NoisyJpeg();
    QBuffer device(&bytes);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    EXPECT_EQ(DecodeJpegRows(device, roomy), IMAGING_OK);
    std::vector<uint8_t> out;
    EXPECT_EQ(roomy.finish(out), IMAGING_OK);
    EXPECT_EQ(roomy.rows, kHeight);
    EXPECT_EQ(testsupport::DecodeJpeg(out).height, kHeight);
}

} // namespace
