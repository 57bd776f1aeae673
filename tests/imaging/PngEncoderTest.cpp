#include "imaging/PngEncoder.h"

#include "PngFixtures.h"
#include "concurrency/Parts.h"
#include "imaging/ImagingStatus.h"
#include "pdfwriter/PdfWriter.h"
#include "pdfwriter/PngChunks.h"

#include <QImage>
#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include <zlib.h>

using namespace imaging;
using namespace testsupport;

// The encoder compresses large images in strips that threads may take on
// in any order; the strips must make one PNG pixel stream, the same bytes
// whoever compressed them, that gives back exactly the source pixels.

namespace {

// Runs the parts on threads of its own, the last part first, so that bytes
// that depended on the order or on the thread would differ.
class ThreadedHelpers : public concurrency::PartRunner {
  public:
    explicit ThreadedHelpers(int threads) : m_threads(threads) {}

    void run(size_t count, const std::function<void(size_t)>& part) override {
        ++runs;
        partsRun += count;
        std::atomic<size_t> taken{0};
        const auto work = [&] {
            for (size_t i = taken++; i < count; i = taken++) {
                part(count - 1 - i);
            }
        };
        std::vector<std::thread> threads;
        for (int i = 1; i < m_threads; ++i) {
            threads.emplace_back(work);
        }
        work();
        for (std::thread& thread : threads) {
            thread.join();
        }
    }

    int runs = 0;
    size_t partsRun = 0;

  private:
    int m_threads;
};

// Smooth gradients with noise and flat bands, so that rows choose different
// filters.
QImage PatternImage(int width, int height, QImage::Format format) {
    QImage image(width, height, QImage::Format_RGB888);
    uint32_t seed = 99;
    for (int y = 0; y < height; ++y) {
        uchar* rgb = image.scanLine(y);
        for (int x = 0; x < width; ++x, rgb += 3) {
            seed = seed * 1103515245u + 12345u;
            const int noise = (y / 37) % 3 == 0 ? 0 : int(seed >> 28);
            rgb[0] = uchar((x + noise) & 0xFF);
            rgb[1] = uchar((y * 3 + noise) & 0xFF);
            rgb[2] = uchar(((x ^ y) + noise) & 0xFF);
        }
    }
    return format == QImage::Format_RGB888 ? image : image.convertToFormat(format);
}

// The IDAT data joined in chunk order.
std::vector<uint8_t> PixelStreamOf(const std::vector<uint8_t>& png) {
    std::vector<uint8_t> stream;
    size_t at = 8;
    while (at + 12 <= png.size()) {
        const uint32_t length = (uint32_t(png[at]) << 24) | (uint32_t(png[at + 1]) << 16) |
                                (uint32_t(png[at + 2]) << 8) | uint32_t(png[at + 3]);
        if (std::string(png.begin() + long(at) + 4, png.begin() + long(at) + 8) == "IDAT") {
            stream.insert(stream.end(), png.begin() + long(at) + 8,
                          png.begin() + long(at + 8 + length));
        }
        at += 12 + length;
    }
    return stream;
}

// Inflates the whole zlib stream, its checksum checked; empty when it fails
// or has bytes after its end.
std::vector<uint8_t> Inflated(const std::vector<uint8_t>& stream) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        return {};
    }
    std::vector<uint8_t> out;
    std::vector<uint8_t> buffer(1 << 16);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = uInt(stream.size());
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = buffer.data();
        z.avail_out = uInt(buffer.size());
        status = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
    }
    const bool whole = status == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return whole ? out : std::vector<uint8_t>();
}

struct EncoderCase {
    const char* name;
    int width;
    int height;
    QImage::Format format;
    size_t stripBytes; // 0: the default
    int filter;
};

void PrintTo(const EncoderCase& c, std::ostream* os) {
    *os << c.name;
}

class PngEncoderStrips : public testing::TestWithParam<EncoderCase> {};

TEST_P(PngEncoderStrips, MakeOneStreamOfTheSourcePixelsWhateverThreadsRanThem) {
    const EncoderCase& c = GetParam();
    const QImage source = PatternImage(c.width, c.height, c.format);
    PngSettings settings;
    if (c.stripBytes > 0) {
        settings.stripBytes = c.stripBytes;
    }
    settings.filter = c.filter;

    std::vector<uint8_t> alone;
    ASSERT_EQ(EncodePngImage(source, alone, settings), IMAGING_OK);
    ThreadedHelpers helpers(4);
    std::vector<uint8_t> shared;
    {
        const concurrency::ScopedPartRunner scope(&helpers);
        ASSERT_EQ(EncodePngImage(source, shared, settings), IMAGING_OK);
    }
    EXPECT_TRUE(shared == alone) << "the bytes depend on the threads";
    const size_t bytesPerPixel = c.format == QImage::Format_Grayscale8 ? 1 : 3;
    const size_t rowBytes = size_t(c.width) * bytesPerPixel + 1;
    const size_t rowsPerStrip = std::max<size_t>(1, settings.stripBytes / rowBytes);
    const size_t strips = (size_t(c.height) + rowsPerStrip - 1) / rowsPerStrip;
    // A part a strip, and when the rows choose their filters first a part a
    // strip for that.
    const size_t partsPerStrip = c.filter < 0 ? 2 : 1;
    EXPECT_EQ(helpers.partsRun, strips > 1 ? partsPerStrip * strips : 0);
    if (c.stripBytes == 0 && c.format == QImage::Format_RGB888) {
        EXPECT_EQ(PngEncodedInParts(c.width, c.height), strips > 1);
    }

    // The writer's walk takes the whole pixel stream; nothing but the three
    // chunk types, no chunk without data.
    const int64_t length = int64_t(alone.size());
    const int colour = bytesPerPixel == 1 ? PDF_COLOUR_GREY : PDF_COLOUR_RGB;
    ASSERT_TRUE(ipf_CheckPngHeader(alone.data(), length, colour));
    int64_t idatBytes = 0;
    ASSERT_EQ(ipf_CalcRawDataSizePNG(alone.data(), length, idatBytes), 0);
    const std::vector<std::string> types = PngChunkTypes(alone);
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(types.front(), "IHDR");
    EXPECT_EQ(types.back(), "IEND");
    for (size_t i = 1; i + 1 < types.size(); ++i) {
        EXPECT_EQ(types[i], "IDAT");
    }
    EXPECT_EQ(uint64_t(idatBytes) + 8 + 12 * types.size() + 13, alone.size());

    // One zlib stream whose checksum holds, of whole filtered rows.
    const std::vector<uint8_t> rows = Inflated(PixelStreamOf(alone));
    ASSERT_EQ(rows.size(), rowBytes * size_t(c.height));
    std::set<int> filters;
    std::vector<uint8_t> rowFilters;
    for (size_t at = 0; at < rows.size(); at += rowBytes) {
        ASSERT_LE(rows[at], 4) << "row " << at / rowBytes;
        filters.insert(rows[at]);
        rowFilters.push_back(rows[at]);
    }
    if (c.filter >= 0) {
        EXPECT_EQ(filters, std::set<int>{c.filter});
    } else if (c.height > 100) {
        EXPECT_GT(filters.size(), 1u) << "every row took the same filter";
    }
    if (c.filter < 0) {
        // A row's filter is the row's own, wherever the strips begin.
        PngSettings oneStrip = settings;
        oneStrip.stripBytes = size_t(1) << 40;
        std::vector<uint8_t> whole;
        ASSERT_EQ(EncodePngImage(source, whole, oneStrip), IMAGING_OK);
        const std::vector<uint8_t> wholeRows = Inflated(PixelStreamOf(whole));
        ASSERT_EQ(wholeRows.size(), rows.size());
        std::vector<uint8_t> wholeFilters;
        for (size_t at = 0; at < wholeRows.size(); at += rowBytes) {
            wholeFilters.push_back(wholeRows[at]);
        }
        EXPECT_TRUE(rowFilters == wholeFilters) << "the strips changed the rows' filters";
    }
    const QImage decoded = QImage::fromData(alone.data(), int(alone.size()));
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.convertToFormat(c.format), source);
}

INSTANTIATE_TEST_SUITE_P(
    Images, PngEncoderStrips,
    testing::Values(EncoderCase{"OnePixel", 1, 1, QImage::Format_RGB888, 0, -1},
                    EncoderCase{"OneStrip", 120, 90, QImage::Format_RGB888, 0, -1},
                    EncoderCase{"TallInStrips", 300, 2000, QImage::Format_RGB888, 0, -1},
                    EncoderCase{"GreyInStrips", 1000, 1500, QImage::Format_Grayscale8, 0, -1},
                    // A row longer than a strip: a strip a row.
                    EncoderCase{"RowsWiderThanAStrip", 100000, 3, QImage::Format_RGB888, 0, -1},
                    // Strips of a few rows, each with the window of many rows before it
                    // as its dictionary.
                    EncoderCase{"NarrowManyStrips", 7, 5000, QImage::Format_RGB888, 1000, -1},
                    EncoderCase{"NoFilter", 200, 700, QImage::Format_RGB888, 20000, 0},
                    EncoderCase{"Sub", 200, 700, QImage::Format_RGB888, 20000, 1},
                    EncoderCase{"Up", 200, 700, QImage::Format_RGB888, 20000, 2},
                    EncoderCase{"Average", 200, 700, QImage::Format_RGB888, 20000, 3},
                    EncoderCase{"Paeth", 200, 700, QImage::Format_Grayscale8, 20000, 4}),
    [](const testing::TestParamInfo<EncoderCase>& info) { return std::string(info.param.name); });

TEST(PngEncoder, TakesOnlyRgbAndGreyImages) {
    std::vector<uint8_t> png = {1, 2, 3};
    EXPECT_EQ(EncodePngImage(QImage(), png), IMAGING_INVALID_PARAMETER);
    EXPECT_EQ(EncodePngImage(QImage(4, 4, QImage::Format_ARGB32), png), IMAGING_INVALID_PARAMETER);
}

} // namespace
