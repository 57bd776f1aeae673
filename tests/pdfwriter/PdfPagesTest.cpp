/*
 * Checks the document state built up by pdf_Create(), pdf_SetFont(), pdf_AddPage() and
 * pdf_Reset(): page sizes, units and object numbers. Results are read straight from the shared
 * document that ipf_Document() returns. Numbers are handed out in call order and settings carry
 * over between calls, so the order of calls matters and the table tests reset before each case.
 */
#include "PdfReaders.h"
#include "PdfTools.h"
#include "PdfWriterTest.h"

#include "pdfwriter/PdfDocument.h"
#include "pdfwriter/PdfWriter.h"

#include <string>

using namespace testsupport;

namespace {

using PdfPagesTest = PdfWriterTest;

TEST_F(PdfPagesTest, ResetGivesTheDefaults) {
    pdf_Create(2, "100,200", 3);
    pdf_SetTitle("t");
    pdf_SetFont("Courier", 9);
    pdf_Reset();
    const PdfDocument& doc = ipf_Document();
    EXPECT_EQ(doc.objectCount, 0);
    EXPECT_FLOAT_EQ(doc.defaultPageWidth, 595.28f);
    EXPECT_FLOAT_EQ(doc.defaultPageHeight, 841.89f);
    EXPECT_EQ(doc.unit, 2);
    EXPECT_FLOAT_EQ(doc.scale, 2.8346457f);
    EXPECT_EQ(doc.defaultOrientation, 1);
    EXPECT_EQ(doc.producer, "Veruru 1.1 by Zerira Software");
    EXPECT_EQ(doc.title, "");
    EXPECT_EQ(doc.fontNumber, 0);
    // The width table outlives a reset.
    EXPECT_EQ(doc.charWidths['A'], 600);
}

TEST_F(PdfPagesTest, PageSizes) {
    // Orientation 2 swaps width and height without comparing them, so "100,50" becomes 50 by 100.
    // A page orientation of 1 or 2 overrides the one given to pdf_Create(); -1 and 7 fall back to
    // it.
    const struct {
        const char* name;
        int createOrientation;
        const char* createFormat;
        int orientation;
        const char* format;
        float width;
        float height;
    } cases[] = {
        {"landscape default", 2, "595.28,841.89", -1, "", 841.89f, 595.28f},
        {"landscape exchanges whatever the shape", 1, "", 2, "100,50", 50, 100},
        {"empty format keeps the default", 1, "", 1, "", 595.28f, 841.89f},
        {"own format", 2, "", 1, "612.00,1008.00", 612, 1008},
        {"unreadable parts read as 0", 1, "", 1, "x,20", 0, 20},
        {"no comma gives no height", 1, "", 1, "300", 300, 0},
        {"orientation outside 1..2 keeps the default", 2, "", 7, "100,50", 50, 100},
    };
    for (const auto& c : cases) {
        // pdf_Create() with an empty format keeps the earlier size, so the reset is what
        // guarantees the 595.28 by 841.89 default.
        pdf_Reset();
        pdf_Create(c.createOrientation, c.createFormat, 1);
        ASSERT_EQ(pdf_AddPage(c.orientation, c.format), 0);
        const PdfPage& page = *ipf_Document().currentPage;
        EXPECT_FLOAT_EQ(page.width, c.width) << c.name;
        EXPECT_FLOAT_EQ(page.height, c.height) << c.name;
    }
}

TEST_F(PdfPagesTest, CreateWithEmptyFormatKeepsTheEarlierFormat) {
    pdf_Create(1, "100,200", 1);
    pdf_Create(1, "", 1);
    EXPECT_FLOAT_EQ(ipf_Document().defaultPageWidth, 100);
    EXPECT_FLOAT_EQ(ipf_Document().defaultPageHeight, 200);
}

TEST_F(PdfPagesTest, UnitsAndScale) {
    // The scale is points per unit: 72 / 25.4 = 2.8346457 for millimetres, 72 for inches. Units 0
    // and 4 fall back to 2.
    const struct {
        int unit;
        int expectedUnit;
        float scale;
    } cases[] = {
        {1, 1, 1.0f}, {2, 2, 2.8346457f}, {3, 3, 72.0f}, {0, 2, 2.8346457f}, {4, 2, 2.8346457f}};
    for (const auto& c : cases) {
        pdf_Reset();
        pdf_Create(1, "", c.unit);
        EXPECT_EQ(ipf_Document().unit, c.expectedUnit) << c.unit;
        EXPECT_FLOAT_EQ(ipf_Document().scale, c.scale) << c.unit;
    }
    // The last case left unit 2 in force, so 10 is stored as 28.346457 points.
    pdf_SetXY(10, 1);
    EXPECT_FLOAT_EQ(ipf_Document().x, 28.346457f);
}

// pdf_Create() takes 1 to 4. The font gets 5 because it is set before the page, which takes 6,
// with 7 for its content.
TEST_F(PdfPagesTest, ObjectNumbersFollowTheCalls) {
    pdf_Create(1, "", 2);
    pdf_SetFont("Helvetica", 10);
    pdf_AddPage(-1, "");
    const PdfDocument& doc = ipf_Document();
    EXPECT_EQ(doc.pagesNumber, 1);
    EXPECT_EQ(doc.catalogNumber, 2);
    EXPECT_EQ(doc.infoNumber, 3);
    EXPECT_EQ(doc.resourcesNumber, 4);
    EXPECT_EQ(doc.fontNumber, 5);
    EXPECT_EQ(doc.currentPage->number, 6);
    EXPECT_EQ(doc.currentPage->content->number, 7);
}

// Calls the caller should make once must not leave numbers without objects.
TEST_F(PdfPagesTest, RepeatedCreateAndFontTakeNoNewNumbers) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf);
    pdf_Create(1, "", 1);
    pdf_SetFont("Helvetica", 10);
    pdf_Create(2, "", 1);
    pdf_SetFont("Courier", 12);
    const PdfDocument& doc = ipf_Document();
    // Four numbers come from the first pdf_Create() and one from the first pdf_SetFont(); the
    // second calls change the settings but take no more.
    EXPECT_EQ(doc.objectCount, 5);
    EXPECT_EQ(doc.fontName, "Courier");
    EXPECT_EQ(doc.defaultOrientation, 2);
    const std::string path = PathFor("out.pdf");
    ASSERT_EQ(pdf_Save(path), 0);
    EXPECT_TRUE(PassesQpdfCheck(path));
}

} // namespace
