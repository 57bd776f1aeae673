#include "FileContents.h"
#include "JpegFixtures.h"
#include "PdfReaders.h"
#include "PdfTools.h"
#include "PdfWriterTest.h"
#include "PngFixtures.h"

#include "pdfwriter/PdfDocument.h"
#include "pdfwriter/PdfWriter.h"

#include <algorithm>
#include <cstdlib>
#include <string>

using namespace testsupport;

// The image data that only pdf_ImageFromMemEx takes: data stored turned, grey
// and CMYK JPEG data, soft masks; and the document outline.

namespace {

// Pages are rendered at four times their size, so that each stored pixel is a
// block of rendered pixels.
constexpr int kRenderFactor = 4;
const PageRendering kRendering{72 * kRenderFactor};

int add(const std::string& name, int kind, int colour, const Bytes& data, float pixelWidth,
        float pixelHeight, float x, float y, float width, float height,
        const PdfImageExtras& extras) {
    return pdf_ImageFromMemEx(name, kind, colour, data.data(), static_cast<int64_t>(data.size()),
                              pixelWidth, pixelHeight, x, y, width, height, extras);
}

// The text of object `number` up to its "stream" or "endobj".
std::string objectText(const std::string& file, int64_t number) {
    // Appended piece by piece: GCC 12 takes operator+ on a temporary here for
    // an overlapping copy (a false -Wrestrict in optimised builds).
    std::string start = "\n";
    start.append(std::to_string(number)).append(" 0 obj\n");
    const size_t at = file.find(start);
    if (at == std::string::npos) {
        return "";
    }
    const size_t end = std::min(file.find("stream\n", at), file.find("endobj\n", at));
    return file.substr(at + 1, end - at - 1);
}

// The picture a viewer shows of data stored with an EXIF orientation: where
// the stored row 0 and column 0 end up, as the tag's values define it.
Pixels upright(const Pixels& stored, int orientation) {
    const int w = stored.width;
    const int h = stored.height;
    const bool sideways = orientation >= 5;
    Pixels out{sideways ? h : w, sideways ? w : h, 3, {}};
    out.samples.resize(stored.samples.size());
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            int x = c;
            int y = r;
            switch (orientation) {
            case 2: // row 0 at the top, column 0 on the right
                x = w - 1 - c;
                break;
            case 3: // row 0 at the bottom, column 0 on the right
                x = w - 1 - c;
                y = h - 1 - r;
                break;
            case 4: // row 0 at the bottom, column 0 on the left
                y = h - 1 - r;
                break;
            case 5: // row 0 on the left, column 0 at the top
                x = r;
                y = c;
                break;
            case 6: // row 0 on the right, column 0 at the top
                x = h - 1 - r;
                y = c;
                break;
            case 7: // row 0 on the right, column 0 at the bottom
                x = h - 1 - r;
                y = w - 1 - c;
                break;
            case 8: // row 0 on the left, column 0 at the bottom
                x = r;
                y = w - 1 - c;
                break;
            default:
                break;
            }
            for (int s = 0; s < 3; ++s) {
                out.samples[(size_t(y) * out.width + x) * 3 + s] =
                    stored.samples[(size_t(r) * w + c) * 3 + s];
            }
        }
    }
    return out;
}

// The largest difference between a rendered page and `want`, each pixel of
// which is a block of kRenderFactor x kRenderFactor rendered pixels. Only the
// middle of each block counts: the renderer may round a mirrored image's
// edges to the next device pixel.
int worstDifference(const Pixels& rendered, const Pixels& want) {
    if (rendered.width != want.width * kRenderFactor ||
        rendered.height != want.height * kRenderFactor) {
        return 256;
    }
    int worst = 0;
    for (int y = 0; y < want.height; ++y) {
        for (int x = 0; x < want.width; ++x) {
            const size_t got = (size_t(y * kRenderFactor + kRenderFactor / 2) * rendered.width +
                                size_t(x * kRenderFactor + kRenderFactor / 2)) *
                               3;
            const size_t source = (size_t(y) * want.width + x) * 3;
            for (int s = 0; s < 3; ++s) {
                worst = std::max(worst, std::abs(int{rendered.samples[got + s]} -
                                                 int{want.samples[source + s]}));
            }
        }
    }
    return worst;
}

// A small picture with a colour of its own in every pixel.
Pixels distinctPixels(int width, int height) {
    Pixels pixels{width, height, 3, {}};
    for (int i = 0; i < width * height; ++i) {
        pixels.samples.push_back(static_cast<uint8_t>(40 * (i % 6)));
        pixels.samples.push_back(static_cast<uint8_t>(255 - 20 * i));
        pixels.samples.push_back(static_cast<uint8_t>(i < 6 ? 30 : 220));
    }
    return pixels;
}

class PdfOrientationTest : public PdfWriterTest, public testing::WithParamInterface<int> {};

TEST_P(PdfOrientationTest, PlacementTurnsTheStoredImageUpright) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdftoppm);
    const int orientation = GetParam();
    const Pixels stored = distinctPixels(4, 3);
    const Pixels want = upright(stored, orientation);
    const Bytes png = MakePng(stored, PngOptions{});
    pdf_Create(1, "", 1);
    pdf_AddPage(1, std::to_string(want.width) + "," + std::to_string(want.height));
    PdfImageExtras extras;
    extras.orientation = orientation;
    // The pixel size is the data's, the rectangle the upright picture's.
    ASSERT_EQ(add("turned", 2, 1, png, 4, 3, 0, 0, float(want.width), float(want.height), extras),
              0)
        << pdf_GetErrorMessage();
    const std::string path = PathFor("turned.pdf");
    ASSERT_EQ(pdf_Save(path), 0) << pdf_GetErrorMessage();
    EXPECT_TRUE(PassesQpdfCheck(path));
    const std::string image = objectText(ReadFile(path), 7);
    EXPECT_NE(image.find("/Width 4\n/Height 3\n"), std::string::npos) << image;
    EXPECT_EQ(worstDifference(RenderPage(path, 1, kRendering), want), 0);
}

INSTANTIATE_TEST_SUITE_P(AllEight, PdfOrientationTest, testing::Range(1, 9));

TEST_F(PdfWriterTest, TurnedPlacementKeepsItsRectangleOnThePage) {
    pdf_Create(1, "", 2);
    pdf_AddPage(1, "595.28,841.89");
    const Bytes jpeg = MakeJpeg(distinctPixels(4, 3), 90);
    PdfImageExtras extras;
    extras.orientation = 6;
    // Drawn 100 mm wide and 50 mm high at 10 mm, 20 mm from the top left.
    ASSERT_EQ(add("a", 1, 1, jpeg, 4, 3, 10, 20, 100, 50, extras), 0);
    EXPECT_EQ(ipf_Document().currentPage->content->imageOperators,
              "q 0.00 -141.73 283.46 0.00 28.35 785.20 cm /I1 Do Q");
    // The same name again is the same data, turned the same way.
    ASSERT_EQ(pdf_ImageFromMem("a", 1, 1, jpeg.data(), int64_t(jpeg.size()), 4, 3, 0, 0, 10, 10),
              0);
    EXPECT_EQ(ipf_Document().currentPage->content->imageOperators,
              "q 0.00 -28.35 28.35 0.00 0.00 841.89 cm /I1 Do Q");
}

struct JpegColourCase {
    const char* name;
    int colour;
    bool invertedInks;
    bool rgbComponents;
    const char* entries;
};

class PdfJpegColourTest : public PdfWriterTest,
                          public testing::WithParamInterface<JpegColourCase> {};

TEST_P(PdfJpegColourTest, DeclaresTheColourSpaceOfTheData) {
    const JpegColourCase& c = GetParam();
    const Bytes data = {'J', 'P', 'E', 'G'};
    pdf_Create(1, "", 1);
    pdf_AddPage(1, "10,10");
    PdfImageExtras extras;
    extras.invertedInks = c.invertedInks;
    extras.rgbComponents = c.rgbComponents;
    ASSERT_EQ(add("a", 1, c.colour, data, 2, 1, 0, 0, 2, 1, extras), 0) << pdf_GetErrorMessage();
    const std::string path = PathFor("jpeg.pdf");
    ASSERT_EQ(pdf_Save(path), 0);
    const std::string expected = std::string("7 0 obj\n<<\n/Type /XObject\n/Subtype /Image\n") +
                                 "/Width 2\n/Height 1\n" + c.entries + "/Length 4>>\n";
    EXPECT_EQ(objectText(ReadFile(path), 7), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Colours, PdfJpegColourTest,
    testing::Values(
        JpegColourCase{"Rgb", 1, true, false,
                       "/ColorSpace /DeviceRGB\n/BitsPerComponent 8\n/Filter /DCTDecode\n"},
        JpegColourCase{"RgbComponents", 1, false, true,
                       "/ColorSpace /DeviceRGB\n/BitsPerComponent 8\n/Filter /DCTDecode\n"
                       "/DecodeParms <</ColorTransform 0>>\n"},
        // Only three components can hold RGB.
        JpegColourCase{"Grey", 3, false, true,
                       "/ColorSpace /DeviceGray\n/BitsPerComponent 8\n/Filter /DCTDecode\n"},
        JpegColourCase{"Cmyk", 4, false, true,
                       "/ColorSpace /DeviceCMYK\n/BitsPerComponent 8\n/Filter /DCTDecode\n"},
        JpegColourCase{"CmykWithInvertedInks", 4, true, false,
                       "/ColorSpace /DeviceCMYK\n/BitsPerComponent 8\n"
                       "/Decode [1 0 1 0 1 0 1 0]\n/Filter /DCTDecode\n"}),
    [](const testing::TestParamInfo<JpegColourCase>& info) {
        return std::string(info.param.name);
    });

struct RefusalCase {
    const char* name;
    int kind;
    int colour;
    int orientation;
    int site;
};

class PdfExtrasRefusalTest : public PdfWriterTest,
                             public testing::WithParamInterface<RefusalCase> {};

TEST_P(PdfExtrasRefusalTest, RefusedArgumentsChangeNothing) {
    const RefusalCase& c = GetParam();
    pdf_Create(1, "", 1);
    pdf_AddPage(1, "10,10");
    const int64_t objects = ipf_Document().objectCount;
    PdfImageExtras extras;
    extras.orientation = c.orientation;
    const Bytes data = {1, 2, 3};
    EXPECT_EQ(add("a", c.kind, c.colour, data, 1, 1, 0, 0, 1, 1, extras), 2);
    EXPECT_EQ(pdf_GetErrorMessage(), "Invalid parameters\r\n\r\nin pdf_ImageFromMem() on line " +
                                         std::to_string(c.site) + ".\r\n");
    EXPECT_EQ(ipf_Document().objectCount, objects);
    EXPECT_TRUE(ipf_Document().images.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, PdfExtrasRefusalTest,
                         testing::Values(RefusalCase{"IndexedJpeg", 1, 2, 1, 1354},
                                         RefusalCase{"CmykPng", 2, 4, 1, 1352},
                                         RefusalCase{"UnknownColour", 1, 5, 1, 1350},
                                         RefusalCase{"OrientationZero", 1, 1, 0, 1356},
                                         RefusalCase{"OrientationNine", 2, 1, 9, 1356}),
                         [](const testing::TestParamInfo<RefusalCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(PdfWriterTest, PartsCallStillTakesOnlyRgbJpegData) {
    pdf_Create(1, "", 1);
    pdf_AddPage(1, "10,10");
    const Bytes data = {1, 2, 3};
    for (const int colour : {3, 4}) {
        pdf_ImageFromMem("a", 1, colour, data.data(), 3, 1, 1, 0, 0, 1, 1);
        EXPECT_EQ(pdf_GetErrorCode(), 2);
    }
    EXPECT_TRUE(ipf_Document().images.empty());
}

Bytes greyPng(int width, int height, std::initializer_list<uint8_t> levels) {
    PngOptions options;
    options.colourType = 0;
    return MakePng(Pixels{width, height, 1, Bytes(levels)}, options);
}

TEST_F(PdfWriterTest, SoftMaskIsAnImageOfItsOwnThatNoPageDraws) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdftoppm);
    // Opaque red, half transparent green, transparent blue: over the white
    // page they show as red, light green and white.
    const Pixels colour{3, 1, 3, {255, 0, 0, 0, 255, 0, 0, 0, 255}};
    const Bytes mask = greyPng(3, 1, {255, 128, 0});
    pdf_Create(1, "", 1);
    pdf_AddPage(1, "3,1");
    PdfImageExtras extras;
    extras.softMask = mask.data();
    extras.softMaskLength = int64_t(mask.size());
    ASSERT_EQ(add("logo", 2, 1, MakePng(colour, PngOptions{}), 3, 1, 0, 0, 3, 1, extras), 0)
        << pdf_GetErrorMessage();
    // Placed again, the image brings its mask along.
    pdf_AddPage(1, "3,1");
    ASSERT_EQ(add("logo", 2, 1, Bytes{}, 3, 1, 0, 0, 3, 1, PdfImageExtras{}), 0);
    const std::string path = PathFor("mask.pdf");
    ASSERT_EQ(pdf_Save(path), 0) << pdf_GetErrorMessage();
    EXPECT_TRUE(PassesQpdfCheck(path));

    // 1 Pages, 2 Catalog, 3 Info, 4 Resources, 5 and 6 the first page, 7 the
    // image, 8 its mask, 9 and 10 the second page.
    const std::string file = ReadFile(path);
    EXPECT_NE(objectText(file, 7).find("/SMask 8 0 R\n/Length "), std::string::npos);
    EXPECT_EQ(objectText(file, 8).substr(0, objectText(file, 8).find("/Length")),
              "8 0 obj\n<<\n/Type /XObject\n/Subtype /Image\n/Width 3\n/Height 1\n"
              "/ColorSpace /DeviceGray\n/BitsPerComponent 8\n/Filter /FlateDecode\n"
              "/DecodeParms <</Predictor 15 /Colors 1 /BitsPerComponent 8 /Columns 3>>\n");
    EXPECT_NE(objectText(file, 4).find("/XObject <<\n/I1 7 0 R\n>>"), std::string::npos)
        << objectText(file, 4);
    EXPECT_NE(file.find("xref\n0 11\n"), std::string::npos);

    const std::vector<Pixels> pages = RenderPages(path, kRendering);
    ASSERT_EQ(pages.size(), 2u);
    const Pixels want{3, 1, 3, {255, 0, 0, 127, 255, 127, 255, 255, 255}};
    for (const Pixels& page : pages) {
        EXPECT_LE(worstDifference(page, want), 2);
    }
}

TEST_F(PdfWriterTest, SoftMaskThatIsNotGreyPngDataIsRefused) {
    pdf_Create(1, "", 1);
    pdf_AddPage(1, "1,1");
    const Bytes rgbMask = MakePng(Pixels{1, 1, 3, {1, 2, 3}}, PngOptions{});
    PdfImageExtras extras;
    extras.softMask = rgbMask.data();
    extras.softMaskLength = int64_t(rgbMask.size());
    const Bytes jpeg = {'J', 'P', 'E', 'G'};
    EXPECT_EQ(add("a", 1, 1, jpeg, 1, 1, 0, 0, 1, 1, extras), 5);
    EXPECT_EQ(pdf_GetErrorMessage(), "Unsupported PNG header or data corrupted\r\n\r\n"
                                     "in pdf_ImageFromMem() on line 1410.\r\n");
    // The image lacks its mask: such a document is not saved.
    EXPECT_NE(pdf_Save(PathFor("no.pdf")), 0);
}

TEST_F(PdfWriterTest, OutlineHasOneEntryPerMarkedPageInPageOrder) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdftoppm);
    pdf_Create(1, "", 1);
    EXPECT_EQ(pdf_AddBookmark("no page yet"), 2);
    EXPECT_EQ(pdf_GetErrorMessage(),
              "Invalid parameters\r\n\r\nin pdf_AddBookmark() on line 1520.\r\n");
    pdf_Reset();
    pdf_Create(1, "", 1);
    pdf_AddPage(1, "100,50");
    ASSERT_EQ(pdf_AddBookmark("first"), 0);
    pdf_AddPage(1, "100,60");
    pdf_AddPage(1, "100,70");
    ASSERT_EQ(pdf_AddBookmark("replaced"), 0);
    ASSERT_EQ(pdf_AddBookmark("Caf\xC3\xA9 (3).jpg"), 0);
    const std::string path = PathFor("outline.pdf");
    ASSERT_EQ(pdf_Save(path), 0);
    EXPECT_TRUE(PassesQpdfCheck(path));

    // 5, 6 the first page, 7 the outline root, 8 the first entry, 9 to 12 the
    // other pages, 13 the third page's entry.
    const std::string file = ReadFile(path);
    EXPECT_EQ(objectText(file, 7),
              "7 0 obj\n<<\n/Type /Outlines\n/First 8 0 R\n/Last 13 0 R\n/Count 2\n>>\n");
    EXPECT_EQ(objectText(file, 8), "8 0 obj\n<<\n/Title (first)\n/Parent 7 0 R\n/Next 13 0 R\n"
                                   "/Dest [5 0 R /XYZ 0 50.00 null]\n>>\n");
    EXPECT_EQ(objectText(file, 13),
              "13 0 obj\n<<\n/Title <FEFF00430061006600E90020002800330029002E006A00700067>\n"
              "/Parent 7 0 R\n/Prev 8 0 R\n/Dest [11 0 R /XYZ 0 70.00 null]\n>>\n");
    EXPECT_NE(objectText(file, 2).find("/OpenAction [5 0 R /Fit]\n/Outlines 7 0 R\n"
                                       "/PageMode /UseOutlines\n/PageLayout /OneColumn\n"),
              std::string::npos)
        << objectText(file, 2);
    EXPECT_NE(file.find("xref\n0 14\n"), std::string::npos);
}

TEST_F(PdfWriterTest, FullScreenDocumentShowsItsOutlineAfterLeavingFullScreen) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdftoppm);
    pdf_Create(1, "", 1);
    pdf_SetDisplayMode(4, 1);
    pdf_AddPage(1, "10,10");
    pdf_AddBookmark("page");
    const std::string path = PathFor("full.pdf");
    ASSERT_EQ(pdf_Save(path), 0);
    EXPECT_NE(objectText(ReadFile(path), 2)
                  .find("/PageMode /FullScreen\n/Outlines 7 0 R\n"
                        "/NonFullScreenPageMode /UseOutlines\n"),
              std::string::npos);
    EXPECT_TRUE(PassesQpdfCheck(path));
}

} // namespace
