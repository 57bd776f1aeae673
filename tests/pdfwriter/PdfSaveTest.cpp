/*
 * Builds small documents through the pdf_ calls, saves them and compares the result with the whole
 * files kept in expected. Most tests go through ExpectSavedAs, which saves to out.pdf, compares
 * every byte and, unless told otherwise, has qpdf read the file. Tests that put made-up image data
 * in the file turn qpdf off there. The others search the saved file for single entries, or look at
 * what ipf_Document() still holds after the save.
 */
#include "ExpectedDocuments.h"
#include "FileContents.h"
#include "PdfReaders.h"
#include "PdfTools.h"
#include "PdfWriterTest.h"
#include "PngFixtures.h"

#include "pdfwriter/PdfDocument.h"
#include "pdfwriter/PdfWriter.h"

#include <ostream>
#include <string>

using namespace testsupport;

namespace {

const std::string jpegStandIn = "JPEGDATA";

// The pointer leads into text itself, so it holds only while that string lives unchanged; callers
// pass named strings, not temporaries.
const uint8_t* BytesOf(const std::string& text) {
    return reinterpret_cast<const uint8_t*>(text.data());
}

int64_t SizeOf(const std::string& text) {
    return static_cast<int64_t>(text.size());
}

// A 4 x 2 palette PNG whose pixel stream "abcde" is split over two IDAT
// chunks with a text chunk between them.
std::string IndexedPngStandIn() {
    const auto chunk = [](const std::string& type, const std::string& data) {
        Bytes bytes = PngChunk(type, Bytes(data.begin(), data.end()));
        return std::string(bytes.begin(), bytes.end());
    };
    // The explicit count of 13 keeps the zero bytes; built from the literal alone, the string
    // would end at the first of them and be empty.
    const std::string header("\x00\x00\x00\x04\x00\x00\x00\x02\x08\x03\x00\x00\x00", 13);
    // The palette is two entries of three bytes. The two IDAT parts join to "abcde", the 5 bytes
    // that ImageDataIsReleasedOnceWritten finds as dataLength.
    return std::string("\x89PNG\r\n\x1A\n") + chunk("IHDR", header) + chunk("PLTE", "ABCDEF") +
           chunk("IDAT", "abc") + chunk("tEXt", "Comment\0x") + chunk("IDAT", "de") +
           chunk("IEND", "");
}

class PdfSaveTest : public PdfWriterTest {
  protected:
    // Saves, then checks the whole file and that a strict reader accepts it.
    // Called last in a test, so that a missing reader skips the whole test.
    void ExpectSavedAs(const std::string& expectedBytes, bool checkWithReader = true) {
        if (checkWithReader) {
            DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf);
        }
        const std::string path = PathFor("out.pdf");
        // A failed ASSERT returns from this helper only; a test that goes on after the call still
        // runs its next lines.
        ASSERT_EQ(pdf_Save(path), 0) << pdf_GetErrorMessage();
        EXPECT_EQ(ReadFile(path), expectedBytes);
        if (checkWithReader) {
            EXPECT_TRUE(PassesQpdfCheck(path));
        }
    }
};

TEST_F(PdfSaveTest, DocumentWithoutPagesNamesNoPageToOpen) {
    pdf_Create(1, "", 2);
    ExpectSavedAs(expected::noPage);
}

TEST_F(PdfSaveTest, JpegPageWithHeaderCell) {
    pdf_SetAuthor("Zo\xC3\xAB");
    pdf_SetTitle("Holiday");
    pdf_SetCreator("duzere 1.0.46");
    pdf_Create(1, "595.28,841.89", 2);
    pdf_SetDisplayMode(2, 1);
    pdf_SetFont("Helvetica", 10);
    pdf_AddPage(-1, "");
    pdf_ImageFromMem("Photo (1).jpg", 1, 1, BytesOf(jpegStandIn), SizeOf(jpegStandIn),
                     pdf_PointsToMillimetres(100), pdf_PointsToMillimetres(50), 10, 20, 100, 50);
    pdf_SetXY(10, 10);
    pdf_Cell(190, 10, "Photo (1).jpg", 1, 2);
    ASSERT_EQ(pdf_GetErrorCode(), 0) << pdf_GetErrorMessage();
    // The stand-in JPEG data does not decode, so only the bytes are checked here.
    ExpectSavedAs(expected::jpegWithHeader, false);
    EXPECT_EQ(pdf_GetErrorMessage(), "");
}

TEST_F(PdfSaveTest, IndexedPngKeepsOnlyPixelStreamAndPalette) {
    const std::string png = IndexedPngStandIn();
    pdf_Create(1, "", 1);
    pdf_AddPage(1, "4.00,2.00");
    // Kind 2 with colour 2 stands for a PNG with a palette; the JPEG calls pass 1 and 1.
    ASSERT_EQ(pdf_ImageFromMem("dots.png", 2, 2, BytesOf(png), SizeOf(png), 4, 2, 0, 0, 4, 2), 0)
        << pdf_GetErrorMessage();
    // The stand-in pixel stream does not inflate, so only the bytes are checked here.
    ExpectSavedAs(expected::indexedPng, false);
}

TEST_F(PdfSaveTest, SameImageOnTwoPagesIsStoredOnce) {
    const std::string other = "XXXX";
    pdf_Create(1, "", 1);
    pdf_AddPage(1, "30.00,20.00");
    pdf_ImageFromMem("a.jpg", 1, 1, BytesOf(jpegStandIn), SizeOf(jpegStandIn), 30, 20, 0, 0, 30,
                     20);
    pdf_AddPage(2, "30.00,20.00");
    // The name is already known, so the stored image is placed again, here at 2.5, 2.5 as 15 x 10.
    // The other bytes and the size of 99 x 99 given with it must have no effect.
    pdf_ImageFromMem("a.jpg", 1, 1, BytesOf(other), SizeOf(other), 99, 99, 2.5f, 2.5f, 15, 10);
    ASSERT_EQ(pdf_GetErrorCode(), 0) << pdf_GetErrorMessage();
    ExpectSavedAs(expected::twoPagesOneImage, false);
}

struct StartUpMode {
    const char* name;
    int zoomMode;
    // A reference, so copies of the parameter share one expected file; the string must outlive the
    // tests.
    const std::string& file;
};

// GoogleTest finds this by argument-dependent lookup and prints a parameter by its name; otherwise
// it would dump the raw bytes of the struct.
void PrintTo(const StartUpMode& mode, std::ostream* out) {
    *out << mode.name;
}

class PdfStartUpModeTest : public PdfSaveTest, public testing::WithParamInterface<StartUpMode> {};

TEST_P(PdfStartUpModeTest, CatalogOpensAsAsked) {
    pdf_Create(1, "100.00,50.00", 1);
    pdf_SetDisplayMode(GetParam().zoomMode, 1);
    pdf_AddPage(-1, "");
    ExpectSavedAs(GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(Modes, PdfStartUpModeTest,
                         testing::Values(StartUpMode{"FitPage", 1, expected::mode_fitPage},
                                         StartUpMode{"FitWidth", 2, expected::mode_fitWidth},
                                         StartUpMode{"ActualSize", 3, expected::mode_actualSize},
                                         StartUpMode{"FullScreen", 4, expected::mode_fullScreen}),
                         [](const testing::TestParamInfo<StartUpMode>& info) {
                             // Becomes the last part of the test's name, so each mode's name must
                             // be unique and hold only letters, digits or underscores.
                             return std::string(info.param.name);
                         });

TEST_F(PdfSaveTest, ModesOutsideTheirRangeKeepTheCurrentOnes) {
    pdf_Create(1, "100.00,50.00", 1);
    pdf_SetDisplayMode(4, 1);
    // Zoom modes 0 and 5 lie just outside 1 to 4, and 3 and -1 are refused as second values. The
    // file must therefore equal the one that the first call, 4 and 1, gives alone.
    pdf_SetDisplayMode(0, 3);
    pdf_SetDisplayMode(5, -1);
    pdf_AddPage(-1, "");
    ExpectSavedAs(expected::mode_fullScreen);
}

TEST_F(PdfSaveTest, InformationTextsAreEscapedOrWrittenAsUnicode) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf);
    // Set before pdf_Create, which has to keep both texts for the save.
    pdf_SetTitle("a(b)c\\d\ne");
    pdf_SetAuthor("\xE2\x82\xAC \xF0\x9F\x98\x80 \xFF");
    pdf_Create(1, "", 1);
    const std::string path = PathFor("info.pdf");
    ASSERT_EQ(pdf_Save(path), 0);
    const std::string file = ReadFile(path);
    // Parentheses and the backslash each gain a backslash, while the line feed stays as it is.
    EXPECT_NE(file.find("/Title (a\\(b\\)c\\\\d\ne)\n"), std::string::npos);
    // Euro sign, space, a character outside the basic plane, space, and an
    // invalid byte as the replacement character.
    EXPECT_NE(file.find("/Author <FEFF20AC0020D83DDE000020FFFD>\n"), std::string::npos);
    // A text that was never set leaves its key out instead of writing it empty.
    EXPECT_EQ(file.find("/Creator"), std::string::npos);
    EXPECT_TRUE(PassesQpdfCheck(path));
}

TEST_F(PdfSaveTest, BookmarkTitleReadsBackWithItsLineBreaks) {
    // qpdf is needed again after ExpectSavedAs, whose own check could return only from the helper,
    // not from this test.
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf);
    // A file name may hold a CR, a CR LF and an LF; a raw CR would read as LF.
    pdf_Create(1, "", 1);
    pdf_AddPage(1, "100.00,50.00");
    ASSERT_EQ(pdf_AddBookmark("a\rb\r\nc\nd (1).jpg"), 0);
    ExpectSavedAs(expected::bookmarkWithLineBreaks);
    const ToolRun run =
        RunPdfTool(PdfTool::Qpdf, {"--json=2", "--json-key=outlines", PathFor("out.pdf")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The doubled backslashes match JSON's own escapes: the output holds a backslash and an r
    // where the title has a CR.
    EXPECT_NE(run.out.find("\"title\": \"a\\rb\\r\\nc\\nd (1).jpg\""), std::string::npos)
        << run.out;
}

TEST_F(PdfSaveTest, ImageDataIsReleasedOnceWritten) {
    const std::string png = IndexedPngStandIn();
    pdf_Create(1, "", 1);
    pdf_AddPage(1, "4,2");
    pdf_ImageFromMem("dots.png", 2, 2, BytesOf(png), SizeOf(png), 4, 2, 0, 0, 4, 2);
    ASSERT_EQ(pdf_Save(PathFor("out.pdf")), 0);
    // The record outlives the save; just the bytes of the image and its palette are given up,
    // while the length stays.
    const PdfImage& image = *ipf_Document().images.front();
    EXPECT_EQ(image.data.bytes, nullptr);
    EXPECT_EQ(image.palette->data.bytes, nullptr);
    EXPECT_EQ(image.dataLength, 5);
    EXPECT_EQ(ipf_Document().xref.size(), 8u);
}

} // namespace
