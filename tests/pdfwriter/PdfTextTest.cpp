/*
 * Checks font selection, string widths, the operators pdf_Cell writes and the document properties,
 * by calling the public functions and then looking into the writer's global document. Tests that
 * need a page call Start first, which creates a document, sets a font and adds a page. Expected
 * operators are compared as exact strings, so a change in number format or spacing fails them.
 */
#include "PdfWriterTest.h"

#include "pdfwriter/PdfDocument.h"
#include "pdfwriter/PdfWriter.h"

#include <string>

namespace {

class PdfTextTest : public PdfWriterTest {
  protected:
    // The page is 800 points high, so a top edge at y points appears in the operators as 800 - y.
    void Start(int unit, const std::string& font = "Helvetica", int64_t size = 10) {
        pdf_Create(1, "", unit);
        pdf_SetFont(font, size);
        pdf_AddPage(1, "600,800");
    }
    // Needs a page to have been added, as the current page is followed without a check.
    const PdfContent& Content() const { return *ipf_Document().currentPage->content; }
};

TEST_F(PdfTextTest, FontNames) {
    EXPECT_EQ(pdf_SetFont("helvetica", 10), 0);
    EXPECT_EQ(ipf_Document().fontName, "helvetica");
    EXPECT_EQ(ipf_Document().charWidths['A'], 667);
    // A refused name still takes the font's number and keeps the widths.
    pdf_Reset();
    pdf_SetFont("Courier", 10);
    EXPECT_EQ(pdf_SetFont("Helvetica-Bold", 12), 2);
    EXPECT_EQ(pdf_GetErrorMessage(),
              "Invalid parameters\r\n\r\nin pdf_SetFont() on line 1112.\r\n");
    EXPECT_EQ(ipf_Document().fontNumber, 1);
    // The refused call's size is taken as well: 12 replaces 10.
    EXPECT_EQ(ipf_Document().fontSize, 12);
    EXPECT_EQ(ipf_Document().charWidths['A'], 600);
}

TEST_F(PdfTextTest, StringWidths) {
    Start(1);
    EXPECT_FLOAT_EQ(pdf_GetStringWidth(""), 0);
    // Widths are in thousandths of the font size: 667 x 10 / 1000 = 6.67.
    EXPECT_FLOAT_EQ(pdf_GetStringWidth("A"), 6.67f);
    EXPECT_FLOAT_EQ(pdf_GetStringWidth("@\xC3\x97"), 10.15f + 5.84f); // widest code, multiply sign
    // Measured on the converted bytes: one byte each, the unknown one as "?".
    EXPECT_FLOAT_EQ(pdf_GetStringWidth("\xE2\x82\xAC\xE4\xB8\xAD"), 5.56f + 5.56f);
    pdf_SetFont("Courier", 10);
    EXPECT_FLOAT_EQ(pdf_GetStringWidth("abc"), 18);
    pdf_Reset();
    Start(2, "Courier", 10);
    // Unit 2 is the millimetre, 2.8346457 points, so 18 points come to about 6.35.
    EXPECT_FLOAT_EQ(pdf_GetStringWidth("abc"), 18 / 2.8346457f);
}

TEST_F(PdfTextTest, CellOperators) {
    // The baseline lies 3 points below the cell's middle at size 10: 800 - 20 - 15 - 3 = 762 in
    // the first case. Left text starts 14 points in. Centred text splits the spare width, (100 -
    // 13.34) / 2 = 43.33, which goes negative for text wider than the cell.
    const struct {
        const char* name;
        int unit;
        float x, y, width, height;
        const char* text;
        int border;
        int alignment;
        const char* ops;
    } cases[] = {
        {"left with border, in points", 1, 10, 20, 200, 30, "A", 1, 1,
         "10.00 780.00 200.00 -30.00 re S BT 24.00 762.00 Td (A) Tj ET"},
        {"unknown alignment counts as left", 1, 10, 20, 200, 30, "A", 0, 9,
         "BT 24.00 762.00 Td (A) Tj ET"},
        {"centred", 1, 0, 0, 100, 10, "AA", 0, 2, "BT 43.33 792.00 Td (AA) Tj ET"},
        {"centred text wider than the cell starts left of it", 1, 50, 0, 10, 10, "AAAA", 0, 2,
         "BT 41.66 792.00 Td (AAAA) Tj ET"},
        {"right in millimetres ends 5 mm before the edge", 2, 10, 10, 100, 10, "A", 0, 3,
         "BT 290.97 754.48 Td (A) Tj ET"},
        {"escaped and converted", 1, 0, 0, 100, 10, "(\\) caf\xC3\xA9", 0, 1,
         "BT 14.00 792.00 Td (\\(\\\\\\) caf\xE9) Tj ET"},
        {"no text and no border clears the text", 1, 0, 0, 100, 10, "", 0, 1, ""},
    };
    for (const auto& c : cases) {
        pdf_Reset();
        Start(c.unit);
        pdf_SetXY(c.x, c.y);
        // Fills the cell first, so the checks below show that a second call replaces the earlier
        // text and border instead of adding to them.
        pdf_Cell(c.width, c.height, "old text", 1, 1);
        EXPECT_EQ(pdf_Cell(c.width, c.height, c.text, c.border, c.alignment), 0) << c.name;
        EXPECT_EQ(Content().textOperators, c.ops) << c.name;
        // The font operators are kept apart from the text and stay even in the case that empties
        // it.
        EXPECT_EQ(Content().fontOperators, "BT /F1 10.00 Tf ET") << c.name;
    }
}

TEST_F(PdfTextTest, CellNeedsAPageAndAFont) {
    pdf_Create(1, "", 1);
    EXPECT_EQ(pdf_Cell(10, 10, "x", 0, 1), 2);
    EXPECT_EQ(pdf_GetErrorMessage(), "Invalid parameters\r\n\r\nin pdf_Cell() on line 1150.\r\n");
    // With a page in place the next call gets past the first check and fails on the missing font,
    // as the different number in the message shows.
    pdf_AddPage(1, "10,10");
    EXPECT_EQ(pdf_Cell(10, 10, "x", 0, 1), 2);
    EXPECT_EQ(pdf_GetErrorMessage(), "Invalid parameters\r\n\r\nin pdf_Cell() on line 1151.\r\n");
    EXPECT_EQ(Content().textOperators, "");
}

// Creating the document must keep properties set earlier; this fails if pdf_Create clears them.
TEST_F(PdfTextTest, SettersMayComeBeforeCreate) {
    pdf_SetTitle("T");
    pdf_SetAuthor("A");
    pdf_SetCreator("C");
    pdf_Create(1, "", 1);
    EXPECT_EQ(ipf_Document().title, "T");
    EXPECT_EQ(ipf_Document().author, "A");
    EXPECT_EQ(ipf_Document().creator, "C");
}

} // namespace
