// Pages prepared on several threads: the order, the bytes, Cancel, and the
// pass-through of PNG data that needs no decoding. The queue itself is tested
// in PreparationQueueTest.cpp.

#include "BuildLogLines.h"
#include "FixedClock.h"
#include "ImageFixtures.h"
#include "PdfReaders.h"
#include "PdfTools.h"
#include "QtFileContents.h"
#include "QtPdfReaders.h"
#include "RecordedMessages.h"
#include "ScriptedProgress.h"
#include "buildjob/BuildJob.h"
#include "imaging/PngEncoder.h"
#include "pdfwriter/PdfTesting.h"

#include <QImageWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace testsupport;

namespace {

// Gradients with some noise, as photos and artwork have: compressible, yet
// with rows that differ.
QImage GradientImage(int width, int height, uint32_t seed) {
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar* rgb = image.scanLine(y);
        for (int x = 0; x < width; ++x, rgb += 3) {
            seed = seed * 1103515245u + 12345u;
            const int noise = int(seed >> 29);
            rgb[0] = uchar((x * 255 / width + noise) & 0xFF);
            rgb[1] = uchar((y / 7 + noise) & 0xFF);
            rgb[2] = uchar(((x + y) / 3) & 0xFF);
        }
    }
    return image;
}

// The IDAT data of a PNG file, joined in chunk order.
QByteArray PixelStream(const QByteArray& png) {
    QByteArray stream;
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(png.constData() + at);
        const qsizetype length =
            (qsizetype(bytes[0]) << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
        if (png.mid(at + 4, 4) == "IDAT") {
            stream += png.mid(at + 8, length);
        }
        at += 12 + length;
    }
    return stream;
}

class ParallelBuildTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        pdf = m_dir.filePath(QStringLiteral("out.pdf"));
        pdf_SetClockForTesting(FixedClock);
        settings.DeleteLogIfSuccessful = 0;
        // The window prepares no page on its own thread.
        progress.responsive = true;
    }
    void TearDown() override { pdf_SetClockForTesting({}); }

    QString Write(const QString& name, const QImage& image) {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(QImageWriter(path).write(image)) << path.toStdString();
        return path;
    }

    int Build(const QStringList& paths, int threads) {
        items.clear();
        for (const QString& path : paths) {
            FileItem item;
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

    QTemporaryDir m_dir;
    QString pdf;
    Settings settings;
    std::vector<FileItem> items;
    ScriptedProgress progress;
    RecordedMessages messages;
    BuildLogState log;
};

// A large image first and small ones after: the small pages are ready long
// before the first, yet the file is the same as from a build on one thread.
TEST_F(ParallelBuildTest, SeveralThreadsWriteTheBytesOfOne) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf);
    QStringList paths;
    paths << Write(QStringLiteral("big.png"), NoiseImage(1800, 1400, 1, QImage::Format_ARGB32));
    for (int i = 0; i < 12; ++i) {
        paths << Write(QStringLiteral("small%1.jpg").arg(i),
                       NoiseImage(40 + i, 30 + i, 7 + i, QImage::Format_RGB888));
    }
    paths << m_dir.filePath(QStringLiteral("missing.png"));
    paths << Write(QStringLiteral("last.bmp"), NoiseImage(33, 21, 99, QImage::Format_RGB888));

    for (const int64_t compression : {1, 0}) {
        SCOPED_TRACE(compression == 1 ? "JPEG" : "lossless");
        settings.JpgCompression = compression;
        settings.JpgNoRecompression = 0;
        ASSERT_EQ(Build(paths, 1), 1);
        const QByteArray oneThread = ReadFile(pdf);
        const QStringList oneThreadLog = ItemLines(LogLines(pdf + ".log"));
        ASSERT_EQ(Build(paths, 8), 1);
        EXPECT_TRUE(ReadFile(pdf) == oneThread) << "the PDF differs with 8 threads";
        // The log names the pages in list order, the missing file in its place.
        const QStringList lines = ItemLines(LogLines(pdf + ".log"));
        EXPECT_EQ(lines, oneThreadLog);
        ASSERT_EQ(lines.size(), 15);
        EXPECT_TRUE(lines[0].startsWith("[OK] Page 1: " + paths[0]));
        EXPECT_TRUE(lines[12].startsWith("[OK] Page 13: " + paths[12]));
        EXPECT_TRUE(lines[13].contains(paths[13]));
        EXPECT_TRUE(lines[14].startsWith("[OK] Page 14: " + paths[14]));
        EXPECT_TRUE(PassesQpdfCheck(pdf));
    }
    EXPECT_TRUE(messages.texts.size() == 4) << messages.texts.join('\n').toStdString();
    EXPECT_TRUE(messages.fatalErrors.isEmpty()) << messages.fatalErrors.join('\n').toStdString();
}

// The schedule follows the list: the largest photo first, in the middle or
// last begins at another time, its decoding and encoding on one thread or
// two. Whatever the schedule, the PDF is that of one thread.
TEST_F(ParallelBuildTest, EveryScheduleWritesTheBytesOfOneThread) {
    const QString large =
        Write(QStringLiteral("large.jpg"), NoiseImage(1500, 1100, 3, QImage::Format_RGB888));
    QStringList small;
    for (int i = 0; i < 9; ++i) {
        small << Write(QStringLiteral("photo%1.jpg").arg(i),
                       NoiseImage(200 + 10 * i, 150 + 7 * i, 20 + i, QImage::Format_RGB888));
    }
    settings.JpgNoRecompression = 0;
    settings.JpgCompression = 1;
    for (const int64_t scaling : {100, 50}) {
        settings.ImageScaling = scaling;
        for (const qsizetype place : {qsizetype(0), small.size() / 2, small.size()}) {
            SCOPED_TRACE(testing::Message()
                         << "scaled to " << scaling << " %, largest at " << place);
            QStringList paths = small;
            paths.insert(place, large);
            ASSERT_EQ(Build(paths, 1), 1);
            const QByteArray oneThread = ReadFile(pdf);
            for (const int threads : {2, 4, 8}) {
                ASSERT_EQ(Build(paths, threads), 1);
                EXPECT_TRUE(ReadFile(pdf) == oneThread) << "the PDF differs with " << threads;
            }
        }
    }
}

TEST_F(ParallelBuildTest, CancelStopsBetweenPagesAndLeavesNothing) {
    QStringList paths;
    for (int i = 0; i < 40; ++i) {
        paths << Write(QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0')),
                       NoiseImage(300, 200, uint32_t(i), QImage::Format_RGB888));
    }
    for (const int cancelAt : {1, 5}) {
        SCOPED_TRACE(cancelAt);
        progress.polls = 0;
        progress.cancelAtPoll = cancelAt;
        ASSERT_EQ(Build(paths, 6), 1);
        EXPECT_FALSE(QFileInfo::exists(pdf));
        EXPECT_EQ(ItemLines(LogLines(pdf + ".log")).size(), cancelAt);
        EXPECT_EQ(FolderEntries(m_dir.path()).size(), paths.size() + 1)
            << "a temporary file is left";
        QFile::remove(pdf + ".log");
    }
}

// Lossless pages of opaque 8-bit PNGs carry the file's compressed pixels as
// they are, and show exactly the file's pixels in both renderers.
TEST_F(ParallelBuildTest, OpaquePngDataGoesInAsItIsStored) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdftoppm, PdfTool::Mutool);
    settings.JpgCompression = 0;
    struct Case {
        const char* name;
        QImage image;
        int paletteColours; // 0: not a palette image
    };
    QImage palette = NoiseImage(53, 31, 5, QImage::Format_RGB888)
                         .convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    const std::vector<Case> cases = {
        {"rgb.png", NoiseImage(61, 37, 3, QImage::Format_RGB888), 0},
        {"grey.png", NoiseImage(45, 29, 4, QImage::Format_Grayscale8), 0},
        {"palette.png", palette, int(palette.colorCount())},
    };
    QStringList paths;
    for (const Case& c : cases) {
        paths << Write(QString::fromLatin1(c.name), c.image);
    }
    ASSERT_EQ(Build(paths, 4), 1);
    ASSERT_TRUE(PassesQpdfCheck(pdf));
    const QByteArray bytes = ReadFile(pdf);
    const std::vector<PdfImageObject> images = ImageObjects(bytes);
    ASSERT_EQ(images.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const QByteArray png = ReadFile(paths[qsizetype(i)]);
        const QByteArray stream = PixelStream(png);
        ASSERT_FALSE(stream.isEmpty());
        EXPECT_EQ(images[i].data, stream) << "the compressed pixels were not kept";
        const QImage source = QImage(paths[qsizetype(i)]).convertToFormat(QImage::Format_RGB888);
        EXPECT_EQ(RenderPageUnsmoothed(pdf, int(i) + 1), source);
        EXPECT_EQ(RenderPageSampled(pdf, int(i) + 1), source);
    }
    EXPECT_TRUE(
        bytes.contains("/Indexed /DeviceRGB " + QByteArray::number(cases[2].paletteColours - 1)));
    EXPECT_TRUE(bytes.contains("/DeviceGray"));
}

// What must be worked on first is decoded and compressed anew: alpha, a
// scaled page, JPEG pages.
TEST_F(ParallelBuildTest, PngDataThatNeedsWorkIsEncodedAnew) {
    const QString alpha = Write("alpha.png", NoiseImage(40, 30, 8, QImage::Format_ARGB32));
    const QString wide = Write("wide.png", NoiseImage(400, 30, 9, QImage::Format_RGB888));
    struct Case {
        QString path;
        int64_t jpgCompression;
        int64_t scaling;
        QByteArray filter;
    };
    for (const Case& c : {Case{alpha, 0, 100, "FlateDecode"}, Case{wide, 0, 50, "FlateDecode"},
                          Case{wide, 1, 100, "DCTDecode"}}) {
        SCOPED_TRACE(c.path.toStdString());
        settings.JpgCompression = c.jpgCompression;
        settings.ImageScaling = c.scaling;
        ASSERT_EQ(Build({c.path}, 2), 1);
        const std::vector<PdfImageObject> images = ImageObjects(ReadFile(pdf));
        ASSERT_FALSE(images.empty());
        EXPECT_EQ(images[0].filter, c.filter);
        EXPECT_NE(images[0].data, PixelStream(ReadFile(c.path)));
    }
}

// Tall pages compressed in strips that all threads take on, a soft mask
// among them: the same file as from one thread, and pages that show exactly
// the source pixels.
TEST_F(ParallelBuildTest, PagesCompressedInStripsKeepTheirPixels) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdftoppm, PdfTool::Mutool);
    settings.JpgCompression = 0;
    constexpr int kWidth = 160;
    constexpr int kHeight = 2400;
    ASSERT_TRUE(imaging::PngEncodedInParts(kWidth, kHeight));
    // 16-bit samples: decoded and compressed anew, though opaque.
    const QImage deep = GradientImage(kWidth, kHeight, 11).convertToFormat(QImage::Format_RGBX64);
    // Alpha falling from opaque at the top to clear at the bottom, a clear
    // band in the middle.
    QImage translucent = GradientImage(kWidth, kHeight, 12).convertToFormat(QImage::Format_ARGB32);
    QByteArray levels;
    for (int y = 0; y < kHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(translucent.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            const int level = std::abs(y - kHeight / 2) < 100 ? 0 : 255 - y * 255 / (kHeight - 1);
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), level);
            levels.append(char(level));
        }
    }
    const QStringList paths = {Write("deep.png", deep), Write("translucent.png", translucent)};

    ASSERT_EQ(Build(paths, 1), 1);
    const QByteArray oneThread = ReadFile(pdf);
    ASSERT_EQ(Build(paths, 6), 1);
    const QByteArray bytes = ReadFile(pdf);
    EXPECT_TRUE(bytes == oneThread) << "the PDF differs with 6 threads";
    ASSERT_TRUE(PassesQpdfCheck(pdf));

    const QImage source = QImage(paths[0]).convertToFormat(QImage::Format_RGB888);
    EXPECT_EQ(RenderPageUnsmoothed(pdf, 1), source);
    EXPECT_EQ(RenderPageSampled(pdf, 1), source);

    // The colours (white where clear) and the alpha, to the byte.
    const std::vector<PdfImageObject> images = ImageObjects(bytes);
    ASSERT_EQ(images.size(), 3u);
    QByteArray colours;
    const QImage straight = QImage(paths[1]).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < kHeight; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(straight.constScanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            const bool clear = qAlpha(line[x]) == 0;
            colours.append(char(clear ? 255 : qRed(line[x])));
            colours.append(char(clear ? 255 : qGreen(line[x])));
            colours.append(char(clear ? 255 : qBlue(line[x])));
        }
    }
    EXPECT_TRUE(DecodedStream(pdf, images[1].number) == colours);
    EXPECT_TRUE(DecodedStream(pdf, images[2].number) == levels);
}

} // namespace
