// Every page of a multi-page TIFF as a page of the PDF, and photos turned
// upright by the orientation of TIFF and PNG files.

#include "BuildLogLines.h"
#include "FixedClock.h"
#include "ImageFixtures.h"
#include "PdfReaders.h"
#include "PdfTools.h"
#include "PixelComparison.h"
#include "PngFixtures.h"
#include "QtFileContents.h"
#include "QtPdfReaders.h"
#include "RecordedMessages.h"
#include "ScriptedProgress.h"
#include "TestData.h"
#include "buildjob/BuildJob.h"
#include "imaging/UprightImage.h"
#include "pdfwriter/PdfTesting.h"

#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Fixtures lie in the tiff folder of the test data. They are only read; files that a test makes go
// to m_dir through Write or save.
QString TiffFixture(const char* name) {
    return QString::fromStdString(TestDataPath(std::string("tiff/") + name));
}

// Everything is brought to RGB888 so that grey and colour sources compare in one format. A file
// that cannot be loaded gives a null image rather than a failure here, so the mismatch shows up at
// the comparison.
QImage Source(const char* name) {
    return QImage(TiffFixture(name)).convertToFormat(QImage::Format_RGB888);
}

// googletest makes a new fixture for each test, so settings changed in one test do not reach the
// next. Within a test they persist from one Build to the next, so the loops set again what they
// vary.
class TiffPagesBuildTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        pdf = m_dir.filePath(QStringLiteral("out.pdf"));
        // A fixed time lets two builds be compared byte for byte. The clock is set outside the
        // fixture object, so TearDown has to undo it for the tests that follow.
        pdf_SetClockForTesting(FixedClock);
        // Lines() reads the log after builds that succeed, so it has to be kept.
        settings.DeleteLogIfSuccessful = 0;
        settings.JpgCompression = 0; // lossless, for pixels to compare
        progress.responsive = true;
    }
    void TearDown() override { pdf_SetClockForTesting({}); }

    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one.
        EXPECT_TRUE(WriteFile(path, bytes));
        return path;
    }

    // Starts each build with new items and a new log state but keeps settings, progress and
    // messages. The PDF always goes to the same path, so a test that compares two builds must read
    // the first result before it calls Build again. The result is that of BuildPdf; the tests
    // expect 1 even when a page is skipped.
    int Build(const QStringList& paths, int threads = 0) {
        items.clear();
        for (const QString& path : paths) {
            FileItem item;
            // The size before push_back, so the ids count from 0 in list order.
            item.id = int64_t(items.size());
            item.path = path;
            item.name = FileNamePart(path);
            items.push_back(item);
        }
        log = {};
        BuildContext context{settings, items, progress, messages, log};
        context.prepareThreads = threads;
        return BuildPdf(context, pdf);
    }
    QStringList Lines() const { return LogLines(pdf + ".log"); }

    QTemporaryDir m_dir;
    QString pdf;
    Settings settings;
    std::vector<FileItem> items;
    ScriptedProgress progress;
    RecordedMessages messages;
    BuildLogState log;
};

} // namespace

TEST_F(TiffPagesBuildTest, EveryPageGoesInInOrderWithItsOwnSizeAndPixels) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdftoppm);
    const QString tiff = TiffFixture("three-pages.tif");
    const QString after = TiffFixture("rgb-25x60.png");
    settings.Bookmarks = 1;
    ASSERT_EQ(Build({tiff, after}), 1);
    ASSERT_TRUE(PassesQpdfCheck(pdf));
    const std::vector<QSizeF> sizes = PageSizes(pdf);
    // Each page measures one point per pixel here: the 40 x 30 image gives a page of 40 x 30. The
    // TIFF supplies the first three pages, the PNG the fourth.
    ASSERT_EQ(sizes, (std::vector<QSizeF>{{40, 30}, {50, 20}, {25, 60}, {25, 60}}));
    const char* sources[] = {"rgb-40x30.png", "grey-50x20.png", "rgb-25x60.png", "rgb-25x60.png"};
    for (int page = 0; page < 4; ++page) {
        SCOPED_TRACE(page + 1);
        EXPECT_TRUE(SamePixels(RenderPageSampled(pdf, page + 1), Source(sources[page])));
    }
    // A line per page, the page's place after the file's name.
    const QStringList lines = ItemLines(Lines());
    ASSERT_EQ(lines.size(), 4);
    for (int page = 0; page < 3; ++page) {
        // The first arg() replaces both places of %1 and the second fills in the path: for page =
        // 1 the line starts with "[OK] Page 2: ", then the path and ", page 2 of 3 (".
        EXPECT_TRUE(lines[page].startsWith(
            QStringLiteral("[OK] Page %1: %2, page %1 of 3 (").arg(page + 1).arg(tiff)))
            << lines[page].toStdString();
    }
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("[OK] Page 4: ") + after + " ("));
    EXPECT_TRUE(HasSummary(Lines(), 4, 0, 0));
    // One bookmark per file, at its first page.
    const QJsonArray outlines = Outlines(pdf);
    ASSERT_EQ(outlines.size(), 2);
    EXPECT_EQ(outlines[0].toObject().value("title").toString(), "three-pages.tif");
    EXPECT_EQ(outlines[0].toObject().value("destpageposfrom1").toInt(), 1);
    // The TIFF takes pages 1 to 3, so the second file's bookmark points to page 4, not 2.
    EXPECT_EQ(outlines[1].toObject().value("destpageposfrom1").toInt(), 4);
}

TEST_F(TiffPagesBuildTest, FirstPageAloneIsTheOnePageFileOfIt) {
    const QString tiff = TiffFixture("three-pages.tif");
    const QString first = m_dir.filePath(QStringLiteral("first.tif"));
    ASSERT_TRUE(Source("rgb-40x30.png").save(first, "TIFF"));
    for (const int64_t compression : {1, 0}) {
        SCOPED_TRACE(compression);
        settings.JpgCompression = compression;
        settings.AllTiffPages = 1;
        // The one-page file saved here carries the gamma of its source as a
        // colour profile, which the fixture's first page does not.
        settings.ColourProfiles = 0;
        ASSERT_EQ(Build({first}), 1);
        // Read now, because the next Build writes to the same path.
        const QByteArray onePage = ReadFile(pdf);
        settings.AllTiffPages = 0;
        ASSERT_EQ(Build({tiff}), 1);
        EXPECT_TRUE(ReadFile(pdf) == onePage);
        const QStringList lines = ItemLines(Lines());
        ASSERT_EQ(lines.size(), 1);
        // The bracket follows the path directly: with AllTiffPages off, the line has no ", page 1
        // of 3", although the file holds three pages.
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("[OK] Page 1: ") + tiff + " ("));
    }
}

TEST_F(TiffPagesBuildTest, BrokenLinksAndBadPagesAreNamedAndTheRestGoesIn) {
    // The offset is 192. The header takes 8 bytes and each directory 114, so the second ends at
    // 236. Its last 4 bytes are the link to the next directory, and four entries of 12 bytes
    // before that link start at 184. The value field of an entry lies 8 bytes into it.
    QByteArray badSecond = MakeTiffPages(4, 4, 3);
    // The strip of the second page lies far outside the file.
    badSecond.replace(8 + 114 + 114 - 4 - 12 * 4 + 8, 4, Le32(0x7FFFFFFF));
    // The last argument of MakeTiffPages is where the last page links to: 8 is the first
    // directory, right behind the header, which makes a loop; 0xFFFFFF00 lies far beyond the end
    // of the file.
    const struct {
        const char* name;
        QByteArray bytes;
        int pages;
        QString warning;
        int skippedPage; // 0 for none
    } cases[] = {
        {"loop.tif", MakeTiffPages(4, 4, 3, 8), 3,
         "the links of its pages loop after page 3, 3 are read", 0},
        {"cut.tif", MakeTiffPages(4, 4, 2, 0xFFFFFF00u), 2,
         "the pages after page 2 cannot be found, 2 are read", 0},
        {"bad.tif", badSecond, 3, {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Write(c.name, c.bytes);
        ASSERT_EQ(Build({path}), 1);
        const QStringList all = Lines();
        // Compares whole lines and works both ways: a case with a warning must log it, and one
        // without must not.
        EXPECT_EQ(all.contains("[WRN] " + path + ": " + c.warning), !c.warning.isEmpty())
            << all.join('\n').toStdString();
        // The warning about the links is not among the item lines, so their number is that of the
        // pages read, with a skipped page still counted.
        const QStringList lines = ItemLines(all);
        ASSERT_EQ(lines.size(), c.pages);
        for (int page = 1; page <= c.pages; ++page) {
            const QString label =
                QStringLiteral("%1, page %2 of %3").arg(path).arg(page).arg(c.pages);
            EXPECT_TRUE(lines[page - 1].contains(label));
            // Pages count from 1, so a skippedPage of 0 matches none and no line may be an error.
            EXPECT_EQ(lines[page - 1].startsWith("[ERR] "), page == c.skippedPage)
                << lines[page - 1].toStdString();
        }
        // For bad.tif this is 2 pages done and 1 failed.
        EXPECT_TRUE(HasSummary(all, c.pages - (c.skippedPage ? 1 : 0), c.skippedPage ? 1 : 0, 0));
    }
}

TEST_F(TiffPagesBuildTest, TiffAndPngOrientationTurnThePageUpright) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdftoppm);
    // rgb-40x30.png with an eXIf chunk of orientation 6 before its data.
    QByteArray png = ReadFile(TiffFixture("rgb-40x30.png"));
    // A little-endian TIFF header, then a directory at offset 8 with one entry: tag 0x0112, type 3
    // (16-bit), count 1, value 6. The last four zeros say that no directory follows.
    const Bytes exif = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3,
                        0,   1,   0,  0, 0, 6, 0, 0, 0, 0, 0,    0,    0};
    // A PNG chunk starts with a 4-byte length before its type, so the new chunk goes in 4 bytes
    // ahead of "IDAT"; any later and it would split that chunk.
    png.insert(png.indexOf("IDAT") - 4, AsQByteArray(PngChunk("eXIf", exif)));
    const QString files[] = {TiffFixture("sideways-6.tif"), Write("sideways-6.png", png)};
    const QImage stored = Source("rgb-40x30.png");
    for (const QString& file : files) {
        for (const int64_t apply : {1, 0}) {
            SCOPED_TRACE(testing::Message() << file.toStdString() << ", applied " << apply);
            settings.ApplyOrientation = apply;
            ASSERT_EQ(Build({file}), 1);
            ASSERT_TRUE(PassesQpdfCheck(pdf));
            // Orientation 6 is a quarter turn, so the 40 x 30 image becomes 30 x 40 when applied.
            // The page size alone then tells the two settings apart.
            const QImage expected = apply ? imaging::UprightImage(stored, 6) : stored;
            ASSERT_EQ(PageSizes(pdf), (std::vector<QSizeF>{QSizeF(expected.size())}));
            EXPECT_TRUE(SamePixels(RenderPageSampled(pdf, 1), expected));
        }
    }
}

TEST_F(TiffPagesBuildTest, AnyThreadCountWritesTheBytesOfOne) {
    const QString tiff = TiffFixture("three-pages.tif");
    const QString loop = Write(
        "loop.tif", MakeTiffPages(6, 5, 4, 8, [](int page) { return uint32_t(3 + page * 7); }));
    const QStringList paths = {tiff, TiffFixture("rgb-25x60.png"), loop, tiff,
                               TiffFixture("sideways-6.tif")};
    for (const int64_t compression : {1, 0}) {
        SCOPED_TRACE(compression);
        settings.JpgCompression = compression;
        ASSERT_EQ(Build(paths, 1), 1);
        const QByteArray oneThread = ReadFile(pdf);
        const QStringList oneThreadLog = ItemLines(Lines());
        // One term per path in list order: three pages, the PNG, the four pages of the loop, the
        // first TIFF again, and the sideways one, 12 lines in all.
        ASSERT_EQ(oneThreadLog.size(), 3 + 1 + 4 + 3 + 1);
        for (const int threads : {3, 8}) {
            ASSERT_EQ(Build(paths, threads), 1);
            EXPECT_TRUE(ReadFile(pdf) == oneThread) << "the PDF differs with " << threads;
            EXPECT_EQ(ItemLines(Lines()), oneThreadLog);
        }
    }
}

TEST_F(TiffPagesBuildTest, HeaderLineNamesEachPageOfTheFile) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Pdftotext);
    settings.PaperFormat = 1;
    settings.DisplayHeader = 1;
    ASSERT_EQ(Build({TiffFixture("three-pages.tif"), TiffFixture("rgb-25x60.png")}), 1);
    const QStringList pages = PdfText(pdf).split(QLatin1Char('\f'));
    // pdftotext ends each page with a form feed, so the split can leave an empty piece after the
    // fourth page; hence at least 4, not exactly 4.
    ASSERT_GE(pages.size(), 4);
    for (int page = 1; page <= 3; ++page) {
        EXPECT_EQ(pages[page - 1].trimmed(),
                  QStringLiteral("three-pages.tif, page %1 of 3").arg(page));
    }
    // A file with a single page gets its name alone, without a page count.
    EXPECT_EQ(pages[3].trimmed(), QStringLiteral("rgb-25x60.png"));
}
