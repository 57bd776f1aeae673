#include "FileContents.h"
#include "PdfReaders.h"
#include "PdfTools.h"
#include "PdfWriterTest.h"
#include "TestData.h"

#include "pdfwriter/PdfDocument.h"
#include "pdfwriter/PdfWordFont.h"
#include "pdfwriter/PdfWriter.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>

using namespace testsupport;

namespace {

class PdfWordLayerTest : public PdfWriterTest {
  protected:
    // A 200 x 100 point page, the unit a point.
    void StartPage() {
        pdf_Create(1, "", PDF_UNIT_POINT);
        pdf_AddPage(1, "200,100");
    }
    const PdfContent& Content() const { return *ipf_Document().currentPage->content; }
    std::string Saved() {
        const std::string path = PathFor("out.pdf");
        EXPECT_EQ(pdf_Save(path), 0) << pdf_GetErrorMessage();
        return path;
    }
    std::string Extracted(PdfTool tool, const std::string& pdf) {
        const ToolRun run = tool == PdfTool::Pdftotext
                                ? RunPdfTool(tool, {"-enc", "UTF-8", pdf, "-"})
                                : RunPdfTool(tool, {"draw", "-q", "-F", "txt", "-o", "-", pdf});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run.out;
    }
};

// Two words of a line, in points: each fitted to its box, a space filling the
// gap between them, none after the last; the box is what readers find.
TEST_F(PdfWordLayerTest, TwoWordsOfALine) {
    StartPage();
    ASSERT_EQ(pdf_AddWordLayer(
                  {{"Hello", 10, 20, 50, 12, false}, {"W\xC3\xB6rld", 70, 20, 40, 12, true}}),
              0);
    EXPECT_EQ(Content().wordOperators, "BT\n3 Tr\n"
                                       "/FW 12.00 Tf 166.67 Tz 1 0 0 1 10.00 70.40 Tm "
                                       "<00010002000300030004> Tj\n"
                                       "/FW 12.00 Tf 166.67 Tz 1 0 0 1 60.00 70.40 Tm <0005> Tj\n"
                                       "/FW 12.00 Tf 133.33 Tz 1 0 0 1 70.00 70.40 Tm "
                                       "<00060007000800030009> Tj\n"
                                       "ET");
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdftotext, PdfTool::Mutool);
    const std::string pdf = Saved();
    const std::string golden = TestDataPath("ocr/two-words.pdf");
    // DUZERE_UPDATE_GOLDEN=1 writes the file anew, after a change meant to alter it.
    if (std::getenv("DUZERE_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(golden, std::ios::binary) << ReadFile(pdf);
    }
    EXPECT_EQ(ReadFile(pdf), ReadFile(golden));
    EXPECT_TRUE(PassesQpdfCheck(pdf));
    EXPECT_EQ(Extracted(PdfTool::Pdftotext, pdf), "Hello W\xC3\xB6rld\n\n\f");
    EXPECT_NE(Extracted(PdfTool::Mutool, pdf).find("Hello W\xC3\xB6rld"), std::string::npos);
    const ToolRun boxes = RunPdfTool(PdfTool::Pdftotext, {"-bbox", pdf, "-"});
    EXPECT_NE(boxes.out.find(R"(<word xMin="10.000000" yMin="20.000000" xMax="60.001000" )"
                             R"(yMax="32.000000">Hello</word>)"),
              std::string::npos)
        << boxes.out;
}

// Greek, Cyrillic and a character beyond the BMP (a surrogate pair in the
// map) come back out of both readers, on their own lines; the page stays
// blank.
TEST_F(PdfWordLayerTest, NonLatinWordsAreExtractedAndInvisible) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdftotext, PdfTool::Mutool, PdfTool::Pdftoppm);
    const std::string greek = "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1";
    const std::string cyrillic = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";
    const std::string doubleStruck = "\xF0\x9D\x94\xB8"; // U+1D538
    StartPage();
    ASSERT_EQ(pdf_AddWordLayer({{greek, 10, 10, 80, 20, false},
                                {cyrillic, 100, 10, 60, 20, true},
                                {doubleStruck, 10, 50, 20, 20, true}}),
              0);
    // A second page draws in the same font: its objects are there once.
    pdf_AddPage(1, "200,100");
    ASSERT_EQ(pdf_AddWordLayer({{cyrillic, 10, 10, 60, 20, true}}), 0);
    const std::string pdf = Saved();
    EXPECT_TRUE(PassesQpdfCheck(pdf));
    const std::string bytes = ReadFile(pdf);
    size_t fonts = 0;
    for (size_t at = bytes.find("/Subtype /Type0"); at != std::string::npos;
         at = bytes.find("/Subtype /Type0", at + 1)) {
        ++fonts;
    }
    EXPECT_EQ(fonts, 1u);
    EXPECT_NE(bytes.find("<000F> <D835DD38>"), std::string::npos);
    const std::string lines = greek + " " + cyrillic + "\n" + doubleStruck + "\n\n";
    EXPECT_EQ(Extracted(PdfTool::Pdftotext, pdf), lines + "\f" + cyrillic + "\n\n\f");
    const std::string mupdf = Extracted(PdfTool::Mutool, pdf);
    for (const std::string& word : {greek, cyrillic, doubleStruck}) {
        EXPECT_NE(mupdf.find(word), std::string::npos) << word;
    }
    const Pixels page = RenderPage(pdf, 1);
    ASSERT_FALSE(page.samples.empty());
    for (uint8_t sample : page.samples) {
        ASSERT_EQ(sample, 255);
    }
}

// What makes no text: a word without a usable box or without a printable
// character. A layer of nothing but such words leaves the document as it
// was, without a font.
TEST_F(PdfWordLayerTest, WordsWithoutBoxOrTextAreLeftOut) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    StartPage();
    ASSERT_EQ(pdf_AddWordLayer({{"", 10, 10, 10, 10, true},
                                {"\x01\x7F", 10, 10, 10, 10, true},
                                {"a", nan, 10, 10, 10, true},
                                {"a", 10, infinity, 10, 10, true},
                                {"a", 10, 10, 0, 10, true},
                                {"a", 10, 10, 10, -1, true}}),
              0);
    EXPECT_EQ(Content().wordOperators, "");
    EXPECT_EQ(ipf_Document().wordFont->fontNumber, 0);
    // Invalid UTF-8 still gives a word, of U+FFFD; a second call replaces the
    // layer.
    ASSERT_EQ(pdf_AddWordLayer({{"\xFF", 10, 10, 10, 10, true}}), 0);
    ASSERT_EQ(pdf_AddWordLayer({{"b", 10, 10, 10, 10, true}}), 0);
    EXPECT_EQ(Content().wordOperators,
              "BT\n3 Tr\n/FW 10.00 Tf 200.00 Tz 1 0 0 1 10.00 82.00 Tm <0002> Tj\nET");
    EXPECT_EQ(ipf_Document().wordFont->codePoints, U"\uFFFDb");

    pdf_Reset();
    EXPECT_EQ(pdf_AddWordLayer({{"a", 10, 10, 10, 10, true}}), 2);
    EXPECT_EQ(pdf_GetErrorSite(), 1530);
}

// The font is a TrueType file a strict parser takes: its directory's sums
// and the whole file's sum hold.
TEST(GlyphlessTrueType, ChecksumsHold) {
    const std::string font = ipf_GlyphlessTrueType();
    const auto word = [&font](size_t at) {
        uint32_t value = 0;
        for (size_t i = 0; i < 4; ++i) {
            value = (value << 8) | (at + i < font.size() ? static_cast<uint8_t>(font[at + i]) : 0);
        }
        return value;
    };
    uint32_t total = 0;
    for (size_t at = 0; at < font.size(); at += 4) {
        total += word(at);
    }
    EXPECT_EQ(total, 0xB1B0AFBAu);
    const uint32_t tables = word(4) >> 16;
    ASSERT_EQ(tables, 9u);
    for (uint32_t i = 0; i < tables; ++i) {
        const size_t entry = 12 + 16 * i;
        const uint32_t offset = word(entry + 8);
        const uint32_t length = word(entry + 12);
        ASSERT_LE(offset + length, font.size());
        uint32_t sum = 0;
        for (uint32_t at = 0; at < length; at += 4) {
            uint32_t value = 0;
            for (uint32_t j = 0; j < 4; ++j) {
                value = (value << 8) |
                        (at + j < length ? static_cast<uint8_t>(font[offset + at + j]) : 0);
            }
            sum += value;
        }
        if (font.compare(entry, 4, "head") != 0) {
            EXPECT_EQ(sum, word(entry + 4)) << font.substr(entry, 4);
        }
    }
}

} // namespace
