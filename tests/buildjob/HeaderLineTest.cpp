#include "buildjob/PageGeometry.h"

#include "PdfTools.h"
#include "QtPdfReaders.h"
#include "pdfwriter/PdfWriter.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

using namespace testsupport;

namespace {

const QString kName = QStringLiteral("photo.jpg");
const QString kPath = QStringLiteral("/home/u/photo.jpg");

Settings HeaderSettings(int64_t format, int64_t where, int64_t what, int64_t align) {
    Settings s;
    s.PaperFormat = format;
    s.PaperOrientation = 1;
    s.DisplayHeader = 1;
    s.HeaderFontSize = 10;
    s.HeaderDisplayWhere = where;
    s.HeaderDisplayWhat = what;
    s.HeaderDisplayAlign = align;
    return s;
}

QByteArray JpegBytes(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// Starts a document the way the build job does: in millimetres, with the
// header font when the header is on.
void StartDocument(const Settings& s) {
    pdf_Reset();
    ASSERT_EQ(pdf_Create(PageOrientation(s), PaperFormatText(s.PaperFormat), 2), 0);
    if (s.DisplayHeader != 0) {
        ASSERT_EQ(pdf_SetFont("Helvetica", s.HeaderFontSize), 0);
    }
}

class HeaderLineTest : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    void TearDown() override { pdf_Reset(); }

    // One page with an A4 placement of a 400 x 300 image and its header line;
    // returns the saved file.
    QByteArray PageWithHeader(const Settings& s) {
        StartDocument(s);
        const std::optional<PagePlacement> placement = PlaceImage(s, 400, 300);
        EXPECT_TRUE(placement.has_value());
        EXPECT_EQ(AddPlacedPage(*placement), 0);
        EXPECT_EQ(DrawHeaderLine(s, *placement, kName, kPath), 0);
        const QString path = m_dir.filePath(QStringLiteral("header.pdf"));
        EXPECT_EQ(pdf_Save(path.toStdString()), 0) << pdf_GetErrorMessage();
        return ReadFile(path);
    }

    QTemporaryDir m_dir;
};

TEST_F(HeaderLineTest, PlacesTheCellByWhereAndAlignment) {
    // Helvetica at 10 points: "photo.jpg" is 41.14 points wide. The cell is
    // 595 points wide, its text 5 mm (14.17 points) in from the edge, the
    // baseline 0.3 font sizes below the middle of the 10 mm cell.
    struct Case {
        const char* name;
        int64_t where;
        int64_t what;
        int64_t align;
        int64_t margin;
        const char* text;
    };
    const Case cases[] = {
        {"TopLeftName", 1, 1, 1, 0, "BT 14.17 824.72 Td (photo.jpg) Tj ET"},
        {"TopCentredName", 1, 1, 2, 0, "BT 276.93 824.72 Td (photo.jpg) Tj ET"},
        {"TopRightName", 1, 1, 3, 0, "BT 539.69 824.72 Td (photo.jpg) Tj ET"},
        // The footer starts 10 mm below the usable height rounded to 785
        // points, at 286.93 mm.
        {"FooterLeftPath", 2, 2, 1, 0, "BT 14.17 11.37 Td (/home/u/photo.jpg) Tj ET"},
        // A 20 mm (56.69 points) margin moves the cell in from every side: it
        // starts at the margin and is the usable width of 481.89 points
        // rounded to 482 wide.
        {"MarginTopLeftName", 1, 1, 1, 20, "BT 70.87 768.02 Td (photo.jpg) Tj ET"},
        {"MarginTopCentredName", 1, 1, 2, 20, "BT 277.12 768.02 Td (photo.jpg) Tj ET"},
        {"MarginTopRightName", 1, 1, 3, 20, "BT 483.38 768.02 Td (photo.jpg) Tj ET"},
        // The usable height is 671.81 points, rounded to 672.
        {"MarginFooterLeftName", 2, 1, 1, 20, "BT 70.87 67.68 Td (photo.jpg) Tj ET"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s = HeaderSettings(1, c.where, c.what, c.align);
        s.PageMargin = c.margin;
        const QByteArray pdf = PageWithHeader(s);
        EXPECT_TRUE(pdf.contains(c.text)) << pdf.toStdString();
    }
}

TEST_F(HeaderLineTest, NoTextWhenNothingIsToBeShown) {
    const QByteArray pdf = PageWithHeader(HeaderSettings(1, 1, 3, 1));
    EXPECT_TRUE(pdf.contains("BT /F1 10.00 Tf ET"));
    EXPECT_FALSE(pdf.contains("Td ("));
}

TEST_F(HeaderLineTest, NoCellWithoutHeaderOrOnPaperless) {
    Settings off = HeaderSettings(1, 1, 1, 1);
    off.DisplayHeader = 0;
    Settings paperless = HeaderSettings(kPaperless, 1, 1, 1);
    for (const Settings& s : {off, paperless}) {
        SCOPED_TRACE(s.PaperFormat);
        EXPECT_FALSE(PageWithHeader(s).contains("Td ("));
    }
}

TEST(PlacementInMillimetresTest, RoundsToWholePointsFirst) {
    Settings s;
    s.PaperFormat = 1;
    s.PaperOrientation = 1;
    const PagePlacement tall = *PlaceImage(s, 1000, 2000);
    const ImageRectMillimetres mm = PlacementInMillimetres(tall, 1000, 2000);
    const float k = 2.8346457f;
    EXPECT_FLOAT_EQ(mm.imageWidth, 1000 / k);
    EXPECT_FLOAT_EQ(mm.imageHeight, 2000 / k);
    EXPECT_FLOAT_EQ(mm.left, 87 / k);        // 87.1675
    EXPECT_FLOAT_EQ(mm.top, 0);              // 0
    EXPECT_FLOAT_EQ(mm.drawWidth, 421 / k);  // 420.945
    EXPECT_FLOAT_EQ(mm.drawHeight, 842 / k); // 841.89

    // Letter is 612 points wide: a 401-point image is 105.5 points in.
    s.PaperFormat = 3;
    EXPECT_FLOAT_EQ(PlacementInMillimetres(*PlaceImage(s, 401, 300), 401, 300).left, 106 / k);
}

TEST_F(HeaderLineTest, EveryPaperFormatMakesAValidPdf) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf);
    const QByteArray small = JpegBytes(64, 48);
    const QByteArray large = JpegBytes(4000, 1000);
    for (int64_t format = 1; format <= kPaperless; ++format) {
        for (const int64_t orientation : {1, 2}) {
            SCOPED_TRACE(std::to_string(format) + " " + std::to_string(orientation));
            Settings s = HeaderSettings(format, 2, 1, 2);
            s.PaperOrientation = orientation;
            StartDocument(s);
            for (const QByteArray* image : {&small, &large}) {
                const float width = image == &small ? 64 : 4000;
                const float height = image == &small ? 48 : 1000;
                const std::optional<PagePlacement> p = PlaceImage(s, width, height);
                ASSERT_TRUE(p.has_value());
                ASSERT_EQ(AddPlacedPage(*p), 0) << pdf_GetErrorMessage();
                const ImageRectMillimetres mm = PlacementInMillimetres(*p, width, height);
                ASSERT_EQ(pdf_ImageFromMem(std::to_string(width), 1, 1,
                                           reinterpret_cast<const uint8_t*>(image->constData()),
                                           image->size(), mm.imageWidth, mm.imageHeight, mm.left,
                                           mm.top, mm.drawWidth, mm.drawHeight),
                          0)
                    << pdf_GetErrorMessage();
                ASSERT_EQ(DrawHeaderLine(s, *p, kName, kPath), 0);
            }
            const QString path = m_dir.filePath(QStringLiteral("format.pdf"));
            ASSERT_EQ(pdf_Save(path.toStdString()), 0) << pdf_GetErrorMessage();
            EXPECT_TRUE(PassesQpdfCheck(path));
        }
    }
}

} // namespace
