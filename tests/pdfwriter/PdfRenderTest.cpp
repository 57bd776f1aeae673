#include "JpegFixtures.h"
#include "PdfReaders.h"
#include "PdfTools.h"
#include "PdfWriterTest.h"
#include "PngFixtures.h"

#include "pdfwriter/PdfWriter.h"

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

// Files made from real image data, read back by an outside renderer: each
// image pixel is one point of the page, so it becomes one block of
// kRenderFactor x kRenderFactor rendered pixels, all of the source colour.

using namespace testsupport;

namespace {

// The renderer smooths images drawn at less than four device pixels per image
// pixel, so pages are rendered at four times 72 dpi: each point of the page
// becomes a block of 4 x 4 pixels.
constexpr int kRenderFactor = 4;
const PageRendering kRendering{72 * kRenderFactor};

constexpr int width = 7;
constexpr int height = 5;

// Distinct colours in every row and column, so a swapped axis or a shifted
// row shows.
Pixels ColourPattern() {
    Pixels pixels{width, height, 3, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels.samples.push_back(static_cast<uint8_t>(x * 36));
            pixels.samples.push_back(static_cast<uint8_t>(y * 60));
            pixels.samples.push_back(static_cast<uint8_t>(255 - (x + y) * 20));
        }
    }
    return pixels;
}

Pixels GreyPattern() {
    Pixels pixels{width, height, 1, {}};
    for (int i = 0; i < width * height; ++i) {
        pixels.samples.push_back(static_cast<uint8_t>(i * 7));
    }
    return pixels;
}

const Bytes palette = {255, 0, 0, 0, 128, 0, 0, 0, 255, 250, 250, 250};

Pixels IndexPattern() {
    Pixels pixels{width, height, 1, {}};
    for (int i = 0; i < width * height; ++i) {
        pixels.samples.push_back(static_cast<uint8_t>((i * 5 + i / width) % 4));
    }
    return pixels;
}

// The RGB pixels an image should render as.
Pixels AsRgb(const Pixels& pixels, bool indexed) {
    if (pixels.channels == 3) {
        return pixels;
    }
    Pixels rgb{pixels.width, pixels.height, 3, {}};
    for (uint8_t sample : pixels.samples) {
        for (int c = 0; c < 3; ++c) {
            rgb.samples.push_back(indexed ? palette[sample * 3 + c] : sample);
        }
    }
    return rgb;
}

struct RenderCase {
    const char* name;
    int kind;
    int colour;
    std::function<Pixels()> pixels;
    std::function<Bytes(const Pixels&)> encode;
    int tolerance; // per sample
};

void PrintTo(const RenderCase& c, std::ostream* out) {
    *out << c.name;
}

class PdfRenderTest : public PdfWriterTest, public testing::WithParamInterface<RenderCase> {};

TEST_P(PdfRenderTest, RenderedPageMatchesSourcePixels) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdftoppm);
    const RenderCase& c = GetParam();
    const Pixels source = c.pixels();
    const Bytes data = c.encode(source);
    ASSERT_FALSE(data.empty());

    pdf_Create(1, "", 1);
    pdf_AddPage(1, std::to_string(width) + "," + std::to_string(height));
    ASSERT_EQ(pdf_ImageFromMem("image", c.kind, c.colour, data.data(),
                               static_cast<int64_t>(data.size()), width, height, 0, 0, width,
                               height),
              0)
        << pdf_GetErrorMessage();
    const std::string path = PathFor("page.pdf");
    ASSERT_EQ(pdf_Save(path), 0) << pdf_GetErrorMessage();
    EXPECT_TRUE(PassesQpdfCheck(path));

    const Pixels rendered = RenderPage(path, 1, kRendering);
    // JPEG data is compared with what a decoder makes of it, so that only the
    // renderer's own rounding is tolerated.
    const Pixels want = c.kind == 1 ? DecodeJpeg(data) : AsRgb(source, c.colour == 2);
    ASSERT_EQ(rendered.width, width * kRenderFactor);
    ASSERT_EQ(rendered.height, height * kRenderFactor);
    int worst = 0;
    for (int y = 0; y < rendered.height; ++y) {
        for (int x = 0; x < rendered.width; ++x) {
            const size_t got = (static_cast<size_t>(y) * rendered.width + x) * 3;
            const size_t source =
                (static_cast<size_t>(y / kRenderFactor) * width + x / kRenderFactor) * 3;
            for (int c = 0; c < 3; ++c) {
                worst = std::max(worst, std::abs(int{rendered.samples[got + c]} -
                                                 int{want.samples[source + c]}));
            }
        }
    }
    EXPECT_LE(worst, c.tolerance);
}

Bytes PngOf(const Pixels& pixels, int colourType) {
    PngOptions options;
    options.colourType = colourType;
    if (colourType == 3) {
        options.palette = palette;
    }
    return MakePng(pixels, options);
}

// Many small IDAT chunks, a text chunk before them and another between them.
Bytes SplitPng(const Pixels& pixels) {
    PngOptions options;
    options.compressionBufferSize = 16;
    options.textChunkBeforeData = true;
    const Bytes gamma = {0, 0, 0xB1, 0x8F};
    return InsertAfterFirstIdat(MakePng(pixels, options), PngChunk("gAMA", gamma));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PdfRenderTest,
    testing::Values(
        RenderCase{"PngRgb", 2, 1, ColourPattern, [](const Pixels& p) { return PngOf(p, 2); }, 0},
        RenderCase{"PngGrey", 2, 3, GreyPattern, [](const Pixels& p) { return PngOf(p, 0); }, 0},
        RenderCase{"PngIndexed", 2, 2, IndexPattern, [](const Pixels& p) { return PngOf(p, 3); },
                   0},
        RenderCase{"PngSplitWithAncillaryChunks", 2, 1, ColourPattern, SplitPng, 0},
        RenderCase{"Jpeg", 1, 1, ColourPattern, [](const Pixels& p) { return MakeJpeg(p, 90); },
                   6}),
    [](const testing::TestParamInfo<RenderCase>& info) { return std::string(info.param.name); });

TEST_F(PdfWriterTest, HeaderCellAndTwoPagesRenderAndPassTheChecker) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdftoppm);
    const Pixels source = ColourPattern();
    const Bytes png = PngOf(source, 2);
    pdf_SetTitle("Ferien \xC3\xA0 la mer");
    pdf_Create(1, "595.28,841.89", 2);
    pdf_SetFont("Courier", 12);
    for (int page = 0; page < 2; ++page) {
        pdf_AddPage(page == 0 ? 1 : 2, "");
        pdf_ImageFromMem("same.png", 2, 1, png.data(), static_cast<int64_t>(png.size()),
                         pdf_PointsToMillimetres(width), pdf_PointsToMillimetres(height), 20, 30,
                         100, 70);
        pdf_SetXY(10, 5);
        pdf_Cell(190, 10, "caf\xC3\xA9 (2) \\ \xE2\x82\xAC", 1, 2);
    }
    ASSERT_EQ(pdf_GetErrorCode(), 0) << pdf_GetErrorMessage();
    const std::string path = PathFor("doc.pdf");
    ASSERT_EQ(pdf_Save(path), 0);
    EXPECT_TRUE(PassesQpdfCheck(path));
    const std::vector<Pixels> pages = RenderPages(path, kRendering);
    ASSERT_EQ(pages.size(), 2u);
    // A4 portrait, then landscape.
    EXPECT_EQ(pages[0].width, 2382);
    EXPECT_EQ(pages[1].width, 3368);
}

} // namespace
