// Pages of rows the user turned or mirrored: every turn of a photo with and
// without its own orientation, passed through or re-encoded, and a lossless
// PNG, against the source picture turned by Qt.

#include "BuildLogLines.h"
#include "E2eFixtures.h"
#include "FixedClock.h"
#include "PdfTools.h"
#include "PixelComparison.h"
#include "QtPdfReaders.h"
#include "RecordedMessages.h"
#include "ScriptedProgress.h"
#include "buildjob/BuildJob.h"
#include "pdfwriter/PdfTesting.h"

#include <QTemporaryDir>
#include <QTransform>
#include <gtest/gtest.h>

#include <vector>

using namespace testsupport;

namespace {

// Builds PDFs from one picture repeated over eight pages, each page with another turn or mirror,
// and checks the result against the same quad turned by Qt. EveryTurn gives the list that Build
// makes into items and that the tests then use by index, so row i, page i + 1, log line i and
// image object i belong together. TurnedQuad computes the expected picture and ShowsImage compares
// a rendered page with it. The fixture's settings, messages and output path carry over from one
// Build to the next within a test.
struct RowTurn {
    int turn;
    bool mirrored;
};

// Every quarter turn, each without and with a mirror.
std::vector<RowTurn> EveryTurn() {
    // The order matters to the log checks: index = turn / 90, plus 4 when mirrored, so 1 is a
    // plain 90°, 4 a mirror alone and 7 a mirrored 270°.
    std::vector<RowTurn> turns;
    for (const bool mirrored : {false, true}) {
        for (const int turn : {0, 90, 180, 270}) {
            turns.push_back({turn, mirrored});
        }
    }
    return turns;
}

// The upright quad as the user turned it: mirrored first, then turned.
QImage TurnedQuad(const RowTurn& row) {
    QImage quad(kQuadWidth, kQuadHeight, QImage::Format_RGB32);
    for (int y = 0; y < kQuadHeight; ++y) {
        for (int x = 0; x < kQuadWidth; ++x) {
            // The index counts quadrants row by row: top left 0, top right 1, bottom left 2 + 0 =
            // 2, bottom right 3.
            quad.setPixel(
                x, y, kQuadColours[(y < kQuadHeight / 2 ? 0 : 2) + (x < kQuadWidth / 2 ? 0 : 1)]);
        }
    }
    // Mirrors left to right. The order counts: mirroring after a turn of 90° or 270° would give a
    // different picture.
    const QImage mirrored = row.mirrored ? quad.mirrored(true, false) : quad;
    return mirrored.transformed(QTransform().rotate(row.turn));
}

// The page shows `expected` filling it: its size, and the colour at the centre
// of each of its quadrants.
testing::AssertionResult ShowsImage(const QImage& page, const QImage& expected) {
    // Equal sizes also keep the sample points below inside both images. A quarter turn swaps width
    // and height, so a page left unturned already fails here.
    if (page.size() != expected.size()) {
        return testing::AssertionFailure()
               << "page of " << page.width() << " x " << page.height() << ", expected "
               << expected.width() << " x " << expected.height();
    }
    // Quadrant centres lie far from the colour edges, where JPEG and smoothing blur; for 100 x 200
    // they are (25,50), (75,50), (25,150) and (75,150).
    for (const QPoint at : {QPoint(expected.width() / 4, expected.height() / 4),
                            QPoint(3 * expected.width() / 4, expected.height() / 4),
                            QPoint(expected.width() / 4, 3 * expected.height() / 4),
                            QPoint(3 * expected.width() / 4, 3 * expected.height() / 4)}) {
        if (ColourDistance(page.pixel(at), expected.pixel(at)) > 40) {
            return testing::AssertionFailure()
                   << "at " << at.x() << "," << at.y() << ": " << std::hex << page.pixel(at)
                   << ", expected " << expected.pixel(at);
        }
    }
    return testing::AssertionSuccess();
}

class TurnedPagesTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        pdf = m_dir.filePath(QStringLiteral("out.pdf"));
        // Time must stand still between builds, as one test compares two PDFs byte for byte.
        pdf_SetClockForTesting(FixedClock);
        // The tests read the log after builds that succeed, so it has to stay.
        settings.DeleteLogIfSuccessful = 0;
    }
    void TearDown() override { pdf_SetClockForTesting({}); }

    // One page of `path` for each turn, in this order.
    int Build(const QString& path, const std::vector<RowTurn>& turns, int threads = 0) {
        items.clear();
        for (const RowTurn& row : turns) {
            FileItem item;
            // Taken before the push, so the ids run 0, 1, 2 in page order.
            item.id = int64_t(items.size());
            item.path = path;
            item.name = FileNamePart(path);
            item.turn = row.turn;
            item.mirrored = row.mirrored;
            items.push_back(item);
        }
        // Starts each build with a fresh log state, as a test calls this several times on one
        // fixture.
        log = {};
        BuildContext context{settings, items, progress, messages, log};
        context.prepareThreads = threads;
        const int result = BuildPdf(context, pdf);
        // EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value.
        EXPECT_TRUE(messages.fatalErrors.isEmpty())
            << messages.fatalErrors.join('\n').toStdString();
        return result;
    }

    QTemporaryDir m_dir;
    QString pdf;
    Settings settings;
    std::vector<FileItem> items;
    ScriptedProgress progress;
    RecordedMessages messages;
    BuildLogState log;
};

TEST_F(TurnedPagesTest, EveryTurnAndMirrorShowsTheSourceSoTurned) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdftoppm, PdfTool::Mutool);
    const struct {
        const char* fixture;
        int64_t passThrough;
        int64_t jpegCompression;
    } cases[] = {
        {"quad.jpg", 1, 1},          {"quad.jpg", 0, 1}, {"orientation-6.jpg", 1, 1},
        {"orientation-6.jpg", 0, 1}, {"quad.png", 0, 0},
    };
    const std::vector<RowTurn> turns = EveryTurn();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fixture << (c.passThrough ? " passed through" : "")
                                        << (c.jpegCompression ? "" : " lossless"));
        // Both settings are written for each case, because the fixture keeps those of the case
        // before.
        settings.JpgNoRecompression = c.passThrough;
        settings.JpgCompression = c.jpegCompression;
        const QString path = E2eFixture(c.fixture);
        ASSERT_EQ(Build(path, turns), 1);
        ASSERT_TRUE(PassesQpdfCheck(pdf));
        const QStringList lines = ItemLines(LogLines(pdf + ".log"));
        ASSERT_EQ(lines.size(), qsizetype(turns.size()));
        // A passed-through file is stored byte for byte, and turned on its
        // page by its placement alone.
        const std::vector<PdfImageObject> images = ImageObjects(ReadFile(pdf));
        // One file on eight pages still has to give eight image objects; the loop below pairs
        // images[i] with turns[i].
        ASSERT_EQ(images.size(), turns.size());
        for (size_t i = 0; i < turns.size(); ++i) {
            SCOPED_TRACE(testing::Message()
                         << "turn " << turns[i].turn << (turns[i].mirrored ? " mirrored" : ""));
            // The same expectation serves orientation-6.jpg, so its own orientation must be
            // applied before the user's mirror and turn.
            const QImage expected = TurnedQuad(turns[i]);
            EXPECT_TRUE(ShowsImage(RenderPage(pdf, int(i) + 1), expected));
            EXPECT_TRUE(ShowsImage(RenderPageUnsmoothed(pdf, int(i) + 1), expected));
            if (c.passThrough) {
                EXPECT_TRUE(images[i].data == ReadFile(path)) << "the JPEG's bytes changed";
            }
        }
        // The log tells the turned pages.
        EXPECT_FALSE(lines[0].contains(QStringLiteral("turned"))) << lines[0].toStdString();
        EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" - turned 90°"))) << lines[1].toStdString();
        EXPECT_TRUE(lines[4].endsWith(QStringLiteral(" - mirrored"))) << lines[4].toStdString();
        EXPECT_TRUE(lines[7].endsWith(QStringLiteral(" - mirrored, turned 270°")))
            << lines[7].toStdString();
    }
}

TEST_F(TurnedPagesTest, OneThreadAndSeveralWriteTheSameBytes) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf);
    const std::vector<RowTurn> turns = EveryTurn();
    for (const int64_t passThrough : {1, 0}) {
        SCOPED_TRACE(passThrough);
        settings.JpgNoRecompression = passThrough;
        ASSERT_EQ(Build(E2eFixture("orientation-6.jpg"), turns, 1), 1);
        // Read now, because the next build writes to the same path.
        const QByteArray oneThread = ReadFile(pdf);
        ASSERT_EQ(Build(E2eFixture("orientation-6.jpg"), turns, 4), 1);
        // Compared inside EXPECT_TRUE so that a failure does not print the bytes of two PDFs.
        EXPECT_TRUE(ReadFile(pdf) == oneThread) << "the PDF differs with 4 threads";
        EXPECT_TRUE(PassesQpdfCheck(pdf));
    }
}

} // namespace
