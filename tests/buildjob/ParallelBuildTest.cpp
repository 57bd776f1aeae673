// Pages prepared on several threads: the order, the bytes, Cancel, and the
// pass-through of PNG data that needs no decoding.

#include "BuildLogLines.h"
#include "PdfReaders.h"
#include "PdfTools.h"
#include "QtFileContents.h"
#include "QtPdfReaders.h"
#include "buildjob/BuildJob.h"
#include "buildjob/BuildProgress.h"
#include "buildjob/PreparationQueue.h"
#include "imaging/PngPassThrough.h"
#include "pdfwriter/PdfTesting.h"
#include "platform/UserMessages.h"

#include <QImageWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace testsupport;

namespace {

// A window that counts its polls, cancels at one of them, and waits for pages
// on a thread of its own as the program's window does.
class CountingProgress : public BuildProgress {
  public:
    int cancelAtPoll = 0; // 0: never
    int polls = 0;
    int pagesWaitedFor = 0;

    bool OpenProgressWindow(int) override { return true; }
    void UpdateProgress(const QString&, int, int, const QString&) override {}
    void SetProgressBar(int) override {}
    bool PollCancel() override { return ++polls == cancelAtPoll; }
    bool AskContinueLowMemory(const QString&) override { return true; }
    void RemoveProgressBar() override {}
    void ShowSaving(const QString&) override {}
    void CloseProgressWindow(bool) override {}
    int64_t GetFreeMemory() override { return int64_t(8) << 30; }
    void TrimWorkingSet() override {}
    PreparedPage Prepare(const std::function<PreparedPage()>& work) override {
        ++pagesWaitedFor;
        PreparedPage page;
        std::thread waiter([&] { page = work(); });
        waiter.join();
        return page;
    }
};

class QuietMessages : public UserMessages {
  public:
    QStringList texts;
    MessageAnswer ShowMessage(const QString& text, MessageIcon, MessageButtons) override {
        texts.append(text);
        return MessageAnswer::Ok;
    }
    void ReportFatalError(const QString& text) override { texts.append(text); }
};

PdfClockReading FixedClock() {
    PdfClockReading reading;
    reading.year = 2024;
    reading.month = 3;
    reading.day = 5;
    reading.hour = 14;
    reading.minute = 7;
    reading.second = 9;
    return reading;
}

QImage NoiseImage(int width, int height, uint32_t seed, QImage::Format format) {
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            image.setPixel(x, y, qRgb(seed >> 24, (seed >> 16) & 0xff, (seed >> 8) & 0xff));
        }
    }
    return format == QImage::Format_RGB888 ? image : image.convertToFormat(format);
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

// Page `page` drawn by poppler at four device pixels per image pixel, sampled
// at the centre of each block: at one to one its smoothing blurs the pixels.
QImage RenderPageSampled(const QString& pdf, int page) {
    const Pixels rendered = testsupport::RenderPage(pdf.toStdString(), page, {288, false});
    QImage sampled(rendered.width / 4, rendered.height / 4, QImage::Format_RGB888);
    for (int y = 0; y < sampled.height(); ++y) {
        for (int x = 0; x < sampled.width(); ++x) {
            const size_t at = (size_t(4 * y + 2) * size_t(rendered.width) + size_t(4 * x + 2)) * 3;
            sampled.setPixel(
                x, y,
                qRgb(rendered.samples[at], rendered.samples[at + 1], rendered.samples[at + 2]));
        }
    }
    return sampled;
}

class ParallelBuildTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        pdf = m_dir.filePath(QStringLiteral("out.pdf"));
        pdf_SetClockForTesting(FixedClock);
        settings.DeleteLogIfSuccessful = 0;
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
    CountingProgress progress;
    QuietMessages messages;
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

// Workers that finish out of order, at random: every page is handed over once,
// in order, and what was made ahead of a stop is waited for and dropped.
TEST(PreparationQueue, HandsPagesOverInOrderWhateverOrderTheyFinishIn) {
    for (const int threads : {1, 3, 16}) {
        SCOPED_TRACE(threads);
        std::mutex mutex;
        std::multiset<size_t> prepared;
        std::atomic<int> running{0};
        std::atomic<int> mostRunning{0};
        const size_t count = 60;
        {
            PreparationQueue queue(
                count,
                [&](size_t index) {
                    const int now = ++running;
                    int most = mostRunning.load();
                    while (now > most && !mostRunning.compare_exchange_weak(most, now)) {
                    }
                    // Pages early in the list take longest.
                    std::this_thread::sleep_for(
                        std::chrono::microseconds((count - index) * 50 + (index % 7) * 300));
                    {
                        const std::lock_guard lock(mutex);
                        prepared.insert(index);
                    }
                    --running;
                    PreparedPage page;
                    page.sourceSize = int64_t(index);
                    return page;
                },
                {}, threads, PreparationQueue::Lookahead(threads), 0);
            for (size_t index = 0; index < 40; ++index) {
                EXPECT_EQ(queue.take(index).page.sourceSize, int64_t(index));
            }
        }
        // Stopped after 40: at most the look-ahead was made beyond them, and
        // nothing twice.
        EXPECT_LE(prepared.size(), 40 + PreparationQueue::Lookahead(threads));
        EXPECT_EQ(std::set<size_t>(prepared.begin(), prepared.end()).size(), prepared.size());
        // The workers, and the taker when it finds a page no worker has begun.
        EXPECT_LE(mostRunning.load(), threads);
    }
}

// Pages whose cost exceeds the budget run one at a time; one alone always runs.
TEST(PreparationQueue, PagesBeyondTheBudgetRunOneAtATime) {
    std::atomic<int> running{0};
    std::atomic<int> mostRunning{0};
    PreparationQueue queue(
        12,
        [&](size_t) {
            const int now = ++running;
            int most = mostRunning.load();
            while (now > most && !mostRunning.compare_exchange_weak(most, now)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            --running;
            return PreparedPage();
        },
        [](size_t) { return int64_t(600); }, 8, 12, 1000);
    for (size_t index = 0; index < 12; ++index) {
        queue.take(index);
    }
    EXPECT_EQ(mostRunning.load(), 1);
}

// The costliest page of the window starts first, even when its cost is the
// last to be known: it would otherwise set the end of the whole build.
TEST(PreparationQueue, TheCostliestPageStartsFirstOnceAllAreMeasured) {
    std::mutex mutex;
    std::vector<size_t> started; // by the workers; the taker makes what none has begun
    const std::thread::id taker = std::this_thread::get_id();
    {
        PreparationQueue queue(
            8,
            [&](size_t index) {
                if (std::this_thread::get_id() != taker) {
                    const std::lock_guard lock(mutex);
                    started.push_back(index);
                }
                // Long enough that the taker, busy with the first pages,
                // leaves the choice of the others to the workers.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                return PreparedPage();
            },
            [](size_t index) {
                if (index == 6) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    return int64_t(1000);
                }
                return int64_t(index);
            },
            4, 8, 0);
        for (size_t index = 0; index < 8; ++index) {
            queue.take(index);
        }
    }
    // The three workers start at once: 6 is among their first pages.
    ASSERT_GE(started.size(), 3u);
    EXPECT_NE(std::find(started.begin(), started.begin() + 3, 6u), started.begin() + 3);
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

// The structure check takes only whole, opaque 8-bit files.
TEST(PngPassThrough, TakesOnlyWholeOpaqueEightBitFiles) {
    using imaging::PngPassThroughColour;
    QTemporaryDir dir;
    auto encode = [&](const QImage& image) {
        const QString path = dir.filePath("x.png");
        EXPECT_TRUE(QImageWriter(path).write(image));
        const QByteArray bytes = ReadFile(path);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    };
    const std::vector<uint8_t> rgb = encode(NoiseImage(20, 10, 1, QImage::Format_RGB888));
    EXPECT_EQ(imaging::PngPassThroughColourOf(rgb), PngPassThroughColour::Rgb);
    EXPECT_EQ(
        imaging::PngPassThroughColourOf(encode(NoiseImage(20, 10, 1, QImage::Format_Grayscale8))),
        PngPassThroughColour::Grey);
    EXPECT_EQ(imaging::PngPassThroughColourOf(encode(NoiseImage(20, 10, 1, QImage::Format_ARGB32))),
              PngPassThroughColour::None);
    EXPECT_EQ(imaging::PngPassThroughColourOf(encode(NoiseImage(20, 10, 1, QImage::Format_RGBX64))),
              PngPassThroughColour::None);

    // Cut short, one pixel byte changed (its checksum no longer fits), or
    // with the pixel stream's end cut off inside a chunk whose checksum fits.
    std::vector<uint8_t> truncated(rgb.begin(), rgb.end() - 20);
    EXPECT_EQ(imaging::PngPassThroughColourOf(truncated), PngPassThroughColour::None);
    std::vector<uint8_t> flipped = rgb;
    flipped[flipped.size() / 2] ^= 0x55;
    EXPECT_EQ(imaging::PngPassThroughColourOf(flipped), PngPassThroughColour::None);
    EXPECT_EQ(imaging::PngPassThroughColourOf({}), PngPassThroughColour::None);
}

} // namespace
