#include "imaging/ImagePreparation.h"

#include "PdfReaders.h"
#include "PdfTools.h"
#include "PixelComparison.h"
#include "PngFixtures.h"
#include "pdfwriter/PdfWriter.h"
#include "pdfwriter/PngChunks.h"

#include <QImage>
#include <QSize>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace imaging;
using namespace testsupport;

// The PDF writer stores only the IDAT data of our PNGs and declares it as
// Flate data with PNG row predictors. These tests hand the encoder's PNGs to
// the writer's own chunk walk and let a real PDF reader draw the written file.

namespace {

QImage NoisyImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int noise = int(seed >> 24) % 32;
            image.setPixel(
                x, y,
                qRgb((x * 7 + noise) & 0xFF, (y * 11 + noise) & 0xFF, (x * y + noise) & 0xFF));
        }
    }
    return image;
}

// The first page drawn at four device pixels per image pixel, sampled at the
// centre of each block: at one to one the renderer's resampling rounds some
// colours.
QImage SampledPage(const std::string& pdfPath) {
    const QImage page = ToQImage(RenderPage(pdfPath, 1, PageRendering{288, false}));
    QImage sampled(page.width() / 4, page.height() / 4, QImage::Format_RGB888);
    for (int y = 0; y < sampled.height(); ++y) {
        for (int x = 0; x < sampled.width(); ++x) {
            sampled.setPixel(x, y, page.pixel(4 * x + 2, 4 * y + 2));
        }
    }
    return sampled;
}

TEST(PngInPdf, ChunkWalkFindsTheWholeImageData) {
    ImageBitmap bitmap = ImageBitmap::fromImage(NoisyImage(600, 400));
    std::vector<uint8_t> png;
    ASSERT_EQ(EncodePng(bitmap, 24, png), IMAGING_OK);
    const int64_t length = static_cast<int64_t>(png.size());
    ASSERT_TRUE(ipf_CheckPngHeader(png.data(), length, PDF_COLOUR_RGB));
    int64_t idatBytes = 0;
    ASSERT_EQ(ipf_CalcRawDataSizePNG(png.data(), length, idatBytes), 0);
    // Nothing but IHDR, IDAT chunks and IEND, so the walk skips no chunk that
    // a reader would need.
    const std::vector<std::string> types = PngChunkTypes(png);
    for (const std::string& type : types) {
        EXPECT_TRUE(type == "IHDR" || type == "IDAT" || type == "IEND") << type;
    }
    EXPECT_GT(types.size(), 2u);
    // The walk took every byte of the data: the rest is the signature, the
    // chunks' lengths, types and CRCs, and the header's 13 bytes.
    EXPECT_EQ(uint64_t(idatBytes) + 8 + 12 * types.size() + 13, png.size());
}

TEST(PngInPdf, RendersExactlyAsTheSourcePixels) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Pdftoppm);
    QTemporaryDir dir;
    for (QSize size : {QSize(256, 3), QSize(37, 23), QSize(1, 1)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        const QImage source = NoisyImage(size.width(), size.height());
        ImageBitmap bitmap = ImageBitmap::fromImage(source);
        std::vector<uint8_t> png;
        ASSERT_EQ(EncodePng(bitmap, 24, png), IMAGING_OK);

        // One point per pixel, the image covering the page.
        const float width = float(size.width());
        const float height = float(size.height());
        pdf_Reset();
        ASSERT_EQ(pdf_Create(PDF_ORIENTATION_PORTRAIT, "", PDF_UNIT_POINT), 0);
        ASSERT_EQ(pdf_AddPage(PDF_ORIENTATION_PORTRAIT,
                              std::to_string(size.width()) + "," + std::to_string(size.height())),
                  0);
        ASSERT_EQ(pdf_ImageFromMem("image.png", PDF_IMAGE_PNG, PDF_COLOUR_RGB, png.data(),
                                   int64_t(png.size()), width, height, 0, 0, width, height),
                  0)
            << pdf_GetErrorMessage();
        const std::string pdf = dir.filePath("image.pdf").toStdString();
        ASSERT_EQ(pdf_Save(pdf), 0) << pdf_GetErrorMessage();

        const QImage page = SampledPage(pdf);
        ASSERT_EQ(page.size(), size);
        EXPECT_TRUE(SamePixels(page, source));
    }
    pdf_Reset();
}

} // namespace
