#include "buildjob/BuildJob.h"

#include "BuildTestSupport.h"
#include "buildjob/BuildProgress.h"
#include "buildjob/PagePreparation.h"
#include "filelist/NumberFormat.h"
#include "platform/UserMessages.h"

#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace e2e;

namespace {

constexpr float kBand = 28.346457f; // 10 millimetres in points

// The progress window as a script: Cancel at a given poll, free memory
// readings in turn, and a fixed answer to the low-memory question.
class ScriptedProgress : public BuildProgress {
  public:
    int cancelAtPoll = 0; // 0: never
    std::vector<int64_t> freeMemory{int64_t(8) << 30};
    bool continueOnLowMemory = true;

    int windowsOpened = 0;
    int polls = 0;
    int lowMemoryQuestions = 0;
    int savingShown = 0;
    QStringList counters; // "n of count name" of each UpdateProgress

    bool OpenProgressWindow(int) override {
        ++windowsOpened;
        return true;
    }
    void UpdateProgress(const QString&, int itemNumber, int itemCount,
                        const QString& name) override {
        counters.append(QStringLiteral("%1 of %2 %3").arg(itemNumber).arg(itemCount).arg(name));
    }
    void SetProgressBar(int) override {}
    bool PollCancel() override { return ++polls == cancelAtPoll; }
    bool AskContinueLowMemory(const QString& text) override {
        EXPECT_EQ(text, LowMemoryQuestionText());
        ++lowMemoryQuestions;
        return continueOnLowMemory;
    }
    void RemoveProgressBar() override {}
    void ShowSaving(const QString& text) override {
        EXPECT_EQ(text.toStdString(), "Saving PDF to disk, please wait ...");
        ++savingShown;
    }
    void CloseProgressWindow(bool) override {}
    int64_t GetFreeMemory() override {
        const int64_t reading = freeMemory[std::min(m_readings, freeMemory.size() - 1)];
        ++m_readings;
        return reading;
    }
    void TrimWorkingSet() override {}

  private:
    size_t m_readings = 0;
};

class RecordedMessages : public UserMessages {
  public:
    QStringList texts;
    QStringList fatalErrors;

    MessageAnswer ShowMessage(const QString& text, MessageIcon icon, MessageButtons) override {
        EXPECT_EQ(icon, MessageIcon::Warning) << text.toStdString();
        texts.append(text);
        return MessageAnswer::Ok;
    }
    void ReportFatalError(const QString& text) override { fatalErrors.append(text); }
};

class BuildJobTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        pdf = Path(QStringLiteral("out.pdf"));
    }

    QString Path(const QString& name) const { return m_dir.filePath(name); }

    // Builds the files, in this order, into `pdfPath` and checks that nothing
    // fatal was reported.
    int Build(const QStringList& paths, const QString& pdfPath) {
        items.clear();
        for (const QString& path : paths) {
            FileItem item;
            item.id = static_cast<int64_t>(items.size());
            item.path = path;
            item.name = FileNamePart(path);
            items.push_back(item);
        }
        BuildContext context{settings, items, progress, messages, log};
        const int result = BuildPdf(context, pdfPath);
        EXPECT_TRUE(messages.fatalErrors.isEmpty())
            << messages.fatalErrors.join('\n').toStdString();
        return result;
    }
    int Build(const QStringList& paths) { return Build(paths, pdf); }

    QStringList Log() const { return LogLines(pdf + QStringLiteral(".log")); }

    // The log's line for a page made of `path` whose data took `encodedSize`.
    static QString PageLine(int page, const QString& path, qint64 encodedSize) {
        const double ratio = double(encodedSize) / double(QFileInfo(path).size()) * 100.0;
        return QStringLiteral("[OK] Page %1: %2 (%3 %)")
            .arg(page)
            .arg(path, FormatDecimal(ratio, 1));
    }

    // A pseudo-random image, so that a lossy store cannot pass for a lossless one.
    QString WriteNoiseImage(const QString& name, int width, int height, QImage& image) {
        image = QImage(width, height, QImage::Format_RGB888);
        uint32_t state = 12345;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                state = state * 1103515245u + 12345u;
                image.setPixel(x, y, qRgb(state >> 24, (state >> 16) & 0xff, (state >> 8) & 0xff));
            }
        }
        const QString path = Path(name);
        EXPECT_TRUE(QImageWriter(path).write(image));
        return path;
    }

    QTemporaryDir m_dir;
    ScopedNumberSeparators m_separators{NumberSeparators()};
    QString pdf;
    Settings settings;
    std::vector<FileItem> items;
    ScriptedProgress progress;
    RecordedMessages messages;
    BuildLogState log;
};

TEST_F(BuildJobTest, ReEncodesJpegAtTheChosenQuality) {
    const QString jpeg = Fixture("quad.jpg");
    qint64 lowQualitySize = 0;
    for (const int quality : {1, 10}) {
        SCOPED_TRACE(quality);
        settings.JpgQuality = quality;
        ASSERT_EQ(Build({jpeg}), 1);
        ASSERT_TRUE(PassesQpdfCheck(pdf));
        const std::vector<PdfImageObject> images = ImageObjects(ReadAll(pdf));
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].filter, "DCTDecode");
        EXPECT_TRUE(images[0].data.startsWith("\xff\xd8"));
        EXPECT_NE(images[0].data, ReadAll(jpeg)) << "re-encoded, not passed through";
        EXPECT_TRUE(ShowsQuadAt(RenderPage(pdf, 1), QRectF(0, 0, kQuadWidth, kQuadHeight), 40));
        EXPECT_EQ(ItemLines(Log()), QStringList{PageLine(1, jpeg, images[0].data.size())});
        EXPECT_TRUE(HasSummary(Log(), 1, 0, 0));
        if (quality == 1) {
            lowQualitySize = images[0].data.size();
        } else {
            EXPECT_LT(lowQualitySize, images[0].data.size());
        }
    }
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(BuildJobTest, StoresPngDataLosslessly) {
    settings.JpgCompression = 0;
    QImage noise;
    const QString noisy = WriteNoiseImage(QStringLiteral("noise.png"), 61, 37, noise);
    ASSERT_EQ(Build({noisy, Fixture("quad.png")}), 1);
    ASSERT_TRUE(PassesQpdfCheck(pdf));

    const std::vector<PdfImageObject> images = ImageObjects(ReadAll(pdf));
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].filter, "FlateDecode");
    EXPECT_EQ(std::make_pair(images[0].width, images[0].height), std::make_pair(61, 37));
    const QByteArray rgb(reinterpret_cast<const char*>(noise.constBits()),
                         qsizetype(noise.sizeInBytes()));
    QByteArray rows; // the image's rows without their padding
    for (int y = 0; y < noise.height(); ++y) {
        rows += rgb.mid(y * noise.bytesPerLine(), noise.width() * 3);
    }
    EXPECT_EQ(DecodedStream(pdf, images[0].number), rows);

    // Placed one to one on a Paperless page, the rendered pixels are the image's.
    EXPECT_EQ(RenderPageUnsmoothed(pdf, 1), noise);
    EXPECT_TRUE(
        ShowsQuadAt(RenderPageUnsmoothed(pdf, 2), QRectF(0, 0, kQuadWidth, kQuadHeight), 0));
    // The log counts the whole PNG the data came from, headers included.
    const QStringList lines = ItemLines(Log());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("[OK] Page 1: %1 (").arg(noisy)));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("[OK] Page 2: %1 (").arg(Fixture("quad.png"))));
    EXPECT_TRUE(Log().contains(QStringLiteral("Image compression = PNG (lossless)")));
}

TEST_F(BuildJobTest, EveryImageFormatBecomesAPage) {
    const QStringList names = {"quad.jpg", "quad.png", "quad.bmp", "quad.tif", "quad.gif"};
    QStringList paths;
    for (const QString& name : names) {
        paths.append(Fixture(name));
    }
    ASSERT_EQ(Build(paths), 1);
    ASSERT_TRUE(PassesQpdfCheck(pdf));
    ASSERT_EQ(PageSizes(pdf), std::vector<QSizeF>(5, QSizeF(kQuadWidth, kQuadHeight)));
    for (int page = 1; page <= 5; ++page) {
        EXPECT_TRUE(ShowsQuadAt(RenderPage(pdf, page), QRectF(0, 0, kQuadWidth, kQuadHeight), 40))
            << names[page - 1].toStdString();
    }
    EXPECT_TRUE(HasSummary(Log(), 5, 0, 0));
}

TEST_F(BuildJobTest, PassesRgbJpegsThroughAndSkipsGreyAndCmykOnes) {
    settings.JpgNoRecompression = 1;
    settings.ImageScaling = 50; // never applies to a file passed through
    const QString jpeg = Fixture("quad.jpg");
    const QStringList paths = {jpeg, Fixture("grey.jpg"), Fixture("cmyk.jpg"), Fixture("wide.png")};
    ASSERT_EQ(Build(paths), 1);
    ASSERT_TRUE(PassesQpdfCheck(pdf));

    const QByteArray bytes = ReadAll(pdf);
    const std::vector<PdfImageObject> images = ImageObjects(bytes);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].data, ReadAll(jpeg));
    EXPECT_EQ(PageSizes(pdf), (std::vector<QSizeF>{{200, 100}, {200, 150}}));
    EXPECT_TRUE(ShowsQuadAt(RenderPage(pdf, 1), QRectF(0, 0, kQuadWidth, kQuadHeight), 40));

    const QStringList lines = Log();
    EXPECT_EQ(
        ItemLines(lines),
        QStringList({QStringLiteral("[OK] Page 1: %1 (100 %)").arg(jpeg),
                     QStringLiteral("[ERR] %1 skipped, unsupported file type !").arg(paths[1]),
                     QStringLiteral("[ERR] %1 skipped, unsupported file type !").arg(paths[2]),
                     PageLine(2, paths[3], images[1].data.size())}));
    EXPECT_TRUE(lines.contains(QStringLiteral("JPG storing mode is enabled")));
    EXPECT_TRUE(HasSummary(lines, 2, 2, 0));
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].contains(QStringLiteral("Files skipped : 2\r\n")));
}

TEST_F(BuildJobTest, ReEncodesGreyAndCmykJpegsToRgb) {
    ASSERT_EQ(Build({Fixture("grey.jpg"), Fixture("cmyk.jpg")}), 1);
    ASSERT_TRUE(PassesQpdfCheck(pdf));
    ASSERT_EQ(PageSizes(pdf).size(), 2u);

    // Grey stays grey, as the file's own decoder shows it.
    const QImage page = RenderPage(pdf, 1);
    const QImage source = QImage(Fixture("grey.jpg")).convertToFormat(QImage::Format_RGB888);
    for (const QPoint at : {QPoint(50, 25), QPoint(150, 25), QPoint(50, 75), QPoint(150, 75)}) {
        const QRgb seen = page.pixel(at);
        EXPECT_TRUE(qRed(seen) == qGreen(seen) && qGreen(seen) == qBlue(seen))
            << at.x() << "," << at.y();
        EXPECT_LE(ColourDistance(seen, source.pixel(at)), 6) << at.x() << "," << at.y();
    }
    // CMYK inks come back as the colours they were made from.
    EXPECT_TRUE(ShowsQuadAt(RenderPage(pdf, 2), QRectF(0, 0, kQuadWidth, kQuadHeight), 48));
}

TEST_F(BuildJobTest, DownScalesOnlyImagesWiderThanTheLimit) {
    // wide.png is 401 x 301.
    QImage thin(5, 40, QImage::Format_RGB888);
    thin.fill(QColor(0x33, 0x66, 0xcc));
    const QString thinPath = Path(QStringLiteral("thin.png"));
    ASSERT_TRUE(thin.save(thinPath));
    const struct {
        QString image;
        int64_t scaling;
        int64_t onlyIfWider;
        QSizeF page;
    } cases[] = {
        {Fixture("wide.png"), 50, 0, {200, 150}},   // halves truncate
        {Fixture("wide.png"), 50, 400, {200, 150}}, // 401 is wider than 400
        {Fixture("wide.png"), 50, 401, {401, 301}}, // as wide as the limit: kept
        {Fixture("wide.png"), 100, 0, {401, 301}},
        {Fixture("wide.png"), 10, 0, {40, 30}},
        {thinPath, 10, 0, {1, 4}}, // half a pixel wide keeps one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.image.toStdString() << " " << c.scaling << "% above " << c.onlyIfWider);
        settings.ImageScaling = c.scaling;
        settings.ResizeOnlyIfWider = c.onlyIfWider;
        ASSERT_EQ(Build({c.image}), 1) << messages.texts.join('\n').toStdString();
        ASSERT_TRUE(PassesQpdfCheck(pdf));
        EXPECT_EQ(PageSizes(pdf), std::vector<QSizeF>{c.page});
        const std::vector<PdfImageObject> images = ImageObjects(ReadAll(pdf));
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(QSizeF(images[0].width, images[0].height), c.page);
        const QImage page = RenderPage(pdf, 1);
        EXPECT_LE(ColourDistance(page.pixel(page.width() / 2, page.height() / 2), 0xff3366cc), 8);
        const QStringList lines = Log();
        EXPECT_TRUE(lines.contains(QStringLiteral("Resizing = %1 %").arg(c.scaling)));
        EXPECT_EQ(lines.contains(QStringLiteral("Resize only if width > %1").arg(c.onlyIfWider)),
                  c.onlyIfWider > 0);
    }
}

TEST_F(BuildJobTest, PlacesTheImageOnEveryPaperFormat) {
    const struct {
        int64_t format;
        float width;
        float height;
    } formats[] = {
        {1, 595.28f, 841.89f}, {2, 841.89f, 1190.55f}, {3, 612.0f, 792.0f}, {4, 612.0f, 1008.0f}};
    enum Line { NoLine, Header, Footer };
    settings.HeaderDisplayWhat = 1;
    const QString image = Fixture("quad.png");
    for (const auto& format : formats) {
        for (const int64_t orientation : {1, 2}) {
            for (const Line line : {NoLine, Header, Footer}) {
                SCOPED_TRACE(testing::Message() << "format " << format.format << " orientation "
                                                << orientation << " line " << line);
                settings.PaperFormat = format.format;
                settings.PaperOrientation = orientation;
                settings.DisplayHeader = line == NoLine ? 0 : 1;
                settings.HeaderDisplayWhere = line == Footer ? 2 : 1;
                ASSERT_EQ(Build({image}), 1);
                ASSERT_TRUE(PassesQpdfCheck(pdf));

                const float width = orientation == 1 ? format.width : format.height;
                const float height = orientation == 1 ? format.height : format.width;
                const std::vector<QSizeF> sizes = PageSizes(pdf);
                ASSERT_EQ(sizes.size(), 1u);
                EXPECT_NEAR(sizes[0].width(), width, 0.01);
                EXPECT_NEAR(sizes[0].height(), height, 0.01);

                // Smaller than the page, the image keeps its size and is centred
                // on the height left by the bands.
                const float usable = line == NoLine ? height : height - 2 * kBand;
                const float left = std::round((width - kQuadWidth) / 2);
                const float top =
                    std::round((usable - kQuadHeight) / 2 + (line == NoLine ? 0 : kBand));
                const QImage page = RenderPage(pdf, 1);
                EXPECT_TRUE(ShowsQuadAt(page, QRectF(left, top, kQuadWidth, kQuadHeight), 8));

                const int band = int(kBand);
                const QRect topBand(0, 0, page.width(), band);
                const QRect bottomBand(0, page.height() - band, page.width(), band);
                EXPECT_EQ(HasDarkPixels(page, topBand), line == Header);
                EXPECT_EQ(HasDarkPixels(page, bottomBand), line == Footer);
                const QByteArray text =
                    RunTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).out;
                EXPECT_EQ(text.contains("quad.png"), line != NoLine) << text.toStdString();
                EXPECT_EQ(ItemLines(Log()).size(), 1);
            }
        }
    }
}

TEST_F(BuildJobTest, PaperlessPagesTakeTheImageSizeInBothOrientations) {
    settings.PaperFormat = 5;
    settings.DisplayHeader = 1; // never drawn on a Paperless page
    for (const int64_t orientation : {1, 2}) {
        SCOPED_TRACE(orientation);
        settings.PaperOrientation = orientation;
        ASSERT_EQ(Build({Fixture("quad.png"), Fixture("wide.png")}), 1);
        ASSERT_TRUE(PassesQpdfCheck(pdf));
        EXPECT_EQ(PageSizes(pdf), (std::vector<QSizeF>{{200, 100}, {401, 301}}));
        EXPECT_TRUE(ShowsQuadAt(RenderPage(pdf, 1), QRectF(0, 0, kQuadWidth, kQuadHeight), 40));
        EXPECT_TRUE(RunTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")})
                        .out.trimmed()
                        .isEmpty());
        EXPECT_FALSE(Log().contains(QStringLiteral("Orientation = Portrait")));
        EXPECT_TRUE(Log().contains(QStringLiteral("Paper format = Paperless")));
    }
}

TEST_F(BuildJobTest, TheSameFileTwiceIsStoredOnce) {
    const QString image = Fixture("quad.jpg");
    ASSERT_EQ(Build({image, image}), 1);
    ASSERT_TRUE(PassesQpdfCheck(pdf));
    EXPECT_EQ(PageSizes(pdf).size(), 2u);
    const std::vector<PdfImageObject> images = ImageObjects(ReadAll(pdf));
    ASSERT_EQ(images.size(), 1u);
    EXPECT_TRUE(ShowsQuadAt(RenderPage(pdf, 2), QRectF(0, 0, kQuadWidth, kQuadHeight), 40));
    EXPECT_EQ(ItemLines(Log()), QStringList({PageLine(1, image, images[0].data.size()),
                                             PageLine(2, image, images[0].data.size())}));
}

TEST_F(BuildJobTest, ReportsMissingAndNonImageFiles) {
    const QString missing = Path(QStringLiteral("gone.jpg"));
    const QString text = Fixture("not-an-image.txt");
    const QString image = Fixture("quad.png");
    ASSERT_EQ(Build({missing, image, text}), 1);
    ASSERT_TRUE(PassesQpdfCheck(pdf));
    EXPECT_EQ(PageSizes(pdf).size(), 1u);
    EXPECT_EQ(progress.counters,
              QStringList({"1 of 3 gone.jpg", "2 of 3 quad.png", "3 of 3 not-an-image.txt"}));
    // Only pages give a chance to cancel.
    EXPECT_EQ(progress.polls, 1);

    const std::vector<PdfImageObject> images = ImageObjects(ReadAll(pdf));
    ASSERT_EQ(images.size(), 1u);
    const QStringList lines = Log();
    EXPECT_EQ(ItemLines(lines),
              QStringList({QStringLiteral("[ERR] %1 is missing !").arg(missing),
                           PageLine(1, image, images[0].data.size()),
                           QStringLiteral("[ERR] %1 skipped, unsupported file type !").arg(text)}));
    EXPECT_TRUE(HasSummary(lines, 1, 1, 1));
    EXPECT_EQ(log.pagesAdded, 1);
    EXPECT_EQ(log.filesSkipped, 1);
    EXPECT_EQ(log.filesMissing, 1);
    EXPECT_EQ(messages.texts, QStringList{"There were some errors processing the files ...\r\n\r\n"
                                          "Files skipped : 1\r\n\r\n"
                                          "Files missing : 1\r\n\r\n"
                                          "Please see the log  \"" +
                                          pdf + ".log\"\r\n\r\nfor more info.\r\n"});
}

TEST_F(BuildJobTest, LeavesNoPdfWhenEveryItemIsMissing) {
    ASSERT_EQ(Build({Path("a.jpg"), Path("b.jpg")}), 1);
    EXPECT_FALSE(QFileInfo::exists(pdf));
    const QStringList lines = Log();
    EXPECT_TRUE(lines.contains(QStringLiteral("Output file       : Not available.")));
    EXPECT_TRUE(HasSummary(lines, 0, 0, 2));
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].contains(QStringLiteral("Files missing : 2\r\n")));
}

TEST_F(BuildJobTest, CancelAfterTheFirstPageWritesNothing) {
    ASSERT_TRUE(WriteAll(pdf, "an older file"));
    progress.cancelAtPoll = 1;
    ASSERT_EQ(Build({Fixture("quad.png"), Fixture("quad.jpg"), Fixture("wide.png")}), 1);
    EXPECT_EQ(ReadAll(pdf), "an older file");
    EXPECT_EQ(progress.savingShown, 0);
    EXPECT_EQ(progress.counters.size(), 1);
    const QStringList lines = Log();
    EXPECT_EQ(ItemLines(lines).size(), 1);
    EXPECT_TRUE(HasSummary(lines, 1, 0, 0));
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(BuildJobTest, RefusesToWriteOverAnInput) {
    const QString input = CopyFixture(QStringLiteral("quad.png"), m_dir.path());
    const QString logNamedInput =
        CopyFixture(QStringLiteral("quad.jpg"), m_dir.path(), QStringLiteral("book.pdf.log"));
    const QByteArray before = ReadAll(input);
    const struct {
        QString pdfPath;
        QString item;
    } cases[] = {
        {input, input},
        {m_dir.path() + "/./sub/../quad.png", input},
        {Path("book.pdf"), logNamedInput},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pdfPath.toStdString());
        messages.texts.clear();
        ASSERT_EQ(Build({Fixture("quad.jpg"), c.item}, c.pdfPath), 0);
        ASSERT_EQ(messages.texts.size(), 1);
        EXPECT_TRUE(messages.texts[0].contains(c.item));
        EXPECT_EQ(progress.windowsOpened, 0);
    }
    EXPECT_EQ(ReadAll(input), before);
    EXPECT_EQ(ReadAll(logNamedInput), ReadAll(Fixture("quad.jpg")));
    EXPECT_FALSE(QFileInfo::exists(input + ".log"));
    EXPECT_FALSE(QFileInfo::exists(Path("book.pdf")));
}

TEST_F(BuildJobTest, AsksOnceWhenMemoryRunsLow) {
    // The first reading sets the threshold at a twentieth of it; every later
    // one is below.
    const struct {
        int64_t memoryLoad;
        bool goOn;
        int questions;
        int pages;
        bool written;
    } cases[] = {
        {1, true, 1, 3, true},
        {1, false, 1, 1, false},
        {0, false, 0, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.memoryLoad << " " << c.goOn);
        QFile::remove(pdf);
        progress = ScriptedProgress();
        progress.freeMemory = {2000, 50};
        progress.continueOnLowMemory = c.goOn;
        settings.MemoryLoad = c.memoryLoad;
        ASSERT_EQ(Build({Fixture("quad.png"), Fixture("quad.jpg"), Fixture("quad.gif")}), 1);
        EXPECT_EQ(progress.lowMemoryQuestions, c.questions);
        EXPECT_EQ(log.pagesAdded, c.pages);
        EXPECT_EQ(QFileInfo::exists(pdf), c.written);
        if (c.written) {
            EXPECT_TRUE(PassesQpdfCheck(pdf));
            EXPECT_EQ(PageSizes(pdf).size(), size_t(c.pages));
        }
    }
}

TEST_F(BuildJobTest, ReportsAPdfThatCannotBeWritten) {
    const QString unwritable = Path(QStringLiteral("no-such-folder/out.pdf"));
    ASSERT_EQ(Build({Fixture("quad.png")}, unwritable), 0);
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].endsWith(
        QStringLiteral("\r\nDo you have the PDF already open in the reader ?")))
        << messages.texts[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(unwritable));
}

TEST_F(BuildJobTest, CleansUpAfterTheRun) {
    settings.DeleteLogIfSuccessful = 1;
    settings.RememberLastDirectory = 1;
    settings.LastDirectory.clear();
    ASSERT_EQ(Build({Fixture("quad.png")}), 1);
    EXPECT_TRUE(QFileInfo::exists(pdf));
    EXPECT_FALSE(QFileInfo::exists(pdf + ".log")) << "a run without errors deletes its log";
    EXPECT_EQ(settings.LastDirectory, m_dir.path() + '/');

    ASSERT_EQ(Build({Fixture("quad.png"), Path("gone.png")}), 1);
    EXPECT_TRUE(QFileInfo::exists(pdf + ".log")) << "a run with errors keeps its log";
}

TEST(BuildPagePreparation, GivesTheSameResultOnSeveralThreads) {
    const QStringList names = {"quad.jpg", "quad.png", "quad.bmp", "quad.tif",
                               "quad.gif", "grey.jpg", "cmyk.jpg", "wide.png"};
    std::vector<PageImageOptions> variants(3);
    variants[0].jpegQuality = 30;
    variants[1].jpegCompression = false;
    variants[1].imageScaling = 50;
    variants[2].jpegPassThrough = true;

    struct Job {
        QString path;
        PageImageOptions options;
    };
    std::vector<Job> jobs;
    for (const PageImageOptions& options : variants) {
        for (const QString& name : names) {
            jobs.push_back({Fixture(name), options});
        }
    }
    std::vector<PreparedPage> serial;
    for (const Job& job : jobs) {
        serial.push_back(PreparePageImage(job.path, job.options));
    }
    // Every thread prepares every job, in its own order.
    constexpr int kThreads = 4;
    std::vector<std::vector<PreparedPage>> parallel(kThreads,
                                                    std::vector<PreparedPage>(jobs.size()));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (size_t i = 0; i < jobs.size(); ++i) {
                const size_t j = (i * 7 + size_t(t) * 5) % jobs.size();
                parallel[size_t(t)][j] = PreparePageImage(jobs[j].path, jobs[j].options);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        for (size_t j = 0; j < jobs.size(); ++j) {
            const PreparedPage& a = serial[j];
            const PreparedPage& b = parallel[size_t(t)][j];
            EXPECT_TRUE(a.outcome == b.outcome && a.kind == b.kind && a.data == b.data &&
                        a.width == b.width && a.height == b.height)
                << jobs[j].path.toStdString() << " on thread " << t;
        }
    }
    EXPECT_EQ(serial[0].outcome, PreparedOutcome::Ready);
}

} // namespace

namespace {

uint32_t Crc32(const QByteArray& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= uint8_t(byte);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

QByteArray BigEndian32(uint32_t value) {
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// A copy of a PNG whose header claims another size, with a valid checksum.
QByteArray PngClaiming(const QByteArray& png, uint32_t width, uint32_t height) {
    QByteArray patched = png;
    const QByteArray header =
        QByteArray("IHDR") + BigEndian32(width) + BigEndian32(height) + png.mid(24, 5);
    patched.replace(12, 17, header);
    patched.replace(29, 4, BigEndian32(Crc32(header)));
    return patched;
}

} // namespace

TEST_F(BuildJobTest, StoresAPageTooLargeForJpegLosslessly) {
    // JPEG is the default, but no JPEG can be wider than 65,500 pixels.
    QImage line;
    const QString wide = WriteNoiseImage(QStringLiteral("line.png"), 65501, 2, line);
    ASSERT_EQ(Build({wide, Fixture("quad.png")}), 1);
    ASSERT_TRUE(PassesQpdfCheck(pdf));
    const std::vector<PdfImageObject> images = ImageObjects(ReadAll(pdf));
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].filter, "FlateDecode");
    EXPECT_EQ(std::make_pair(images[0].width, images[0].height), std::make_pair(65501, 2));
    QByteArray rows;
    for (int y = 0; y < line.height(); ++y) {
        rows += QByteArray(reinterpret_cast<const char*>(line.constScanLine(y)), 65501 * 3);
    }
    EXPECT_EQ(DecodedStream(pdf, images[0].number), rows);
    EXPECT_EQ(images[1].filter, "DCTDecode");
    EXPECT_EQ(ItemLines(Log()),
              QStringList({PageLine(1, wide, images[0].data.size()) +
                               QStringLiteral(" - stored as PNG, too large for JPG"),
                           PageLine(2, Fixture("quad.png"), images[1].data.size())}));
    EXPECT_TRUE(HasSummary(Log(), 2, 0, 0));
}

TEST_F(BuildJobTest, SkipsFilesThatCannotBeDecodedByNameAndGoesOn) {
    // What probing would have refused at the drop reaches the build unprobed.
    const QString huge = Path(QStringLiteral("huge.png"));
    ASSERT_TRUE(WriteAll(huge, PngClaiming(ReadAll(Fixture("quad.png")), 100000, 100000)));
    QByteArray bmp = ReadAll(Fixture("quad.bmp"));
    qToLittleEndian<int32_t>(INT32_MIN, bmp.data() + 22);
    const QString lowestBmp = Path(QStringLiteral("lowest.bmp"));
    ASSERT_TRUE(WriteAll(lowestBmp, bmp));
    const QString junk = Path(QStringLiteral("junk.gif"));
    ASSERT_TRUE(WriteAll(junk, QByteArray("GIF89a\xff\xff\xff\xff\xf7junk", 15)));
    // A file replaced by a FIFO after it was listed: opening it must not wait.
    const QString fifo = Path(QStringLiteral("fifo.png"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString image = Fixture("quad.png");

    ASSERT_EQ(Build({huge, lowestBmp, junk, fifo, image}), 1);
    ASSERT_TRUE(PassesQpdfCheck(pdf));
    const std::vector<PdfImageObject> images = ImageObjects(ReadAll(pdf));
    ASSERT_EQ(images.size(), 1u);
    const QString unsupported = QStringLiteral("[ERR] %1 skipped, unsupported file type !");
    EXPECT_EQ(ItemLines(Log()),
              QStringList({QStringLiteral("[ERR] %1 skipped, image too large !").arg(huge),
                           unsupported.arg(lowestBmp), unsupported.arg(junk), unsupported.arg(fifo),
                           PageLine(1, image, images[0].data.size())}));
    EXPECT_TRUE(HasSummary(Log(), 1, 4, 0));
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].startsWith("There were some errors processing the files"));
}

TEST_F(BuildJobTest, PassesThroughOnlyWholeJpegsWhateverTheirSize) {
    settings.JpgNoRecompression = 1;
    const QByteArray jpeg = ReadAll(Fixture("quad.jpg"));
    const QString cut = Path(QStringLiteral("cut.jpg"));
    ASSERT_TRUE(WriteAll(cut, jpeg.left(jpeg.size() * 2 / 3)));
    // Damage inside the entropy-coded data of a whole file is not looked for.
    QByteArray damaged = jpeg;
    damaged[jpeg.size() - 20] = char(damaged[jpeg.size() - 20] ^ 0x55);
    const QString inside = Path(QStringLiteral("inside.jpg"));
    ASSERT_TRUE(WriteAll(inside, damaged));
    // A header beyond the pixel limit: the file is never decoded, so it passes.
    QByteArray large = jpeg;
    const qsizetype frame = large.indexOf("\xFF\xC0");
    ASSERT_GT(frame, 0);
    qToBigEndian<uint16_t>(20000, large.data() + frame + 5);
    qToBigEndian<uint16_t>(20000, large.data() + frame + 7);
    const QString claimsLarge = Path(QStringLiteral("large.jpg"));
    ASSERT_TRUE(WriteAll(claimsLarge, large));

    ASSERT_EQ(Build({cut, inside, claimsLarge}), 1);
    const std::vector<PdfImageObject> images = ImageObjects(ReadAll(pdf));
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].data, damaged);
    EXPECT_EQ(images[1].data, large);
    EXPECT_EQ(std::make_pair(images[1].width, images[1].height), std::make_pair(20000, 20000));
    EXPECT_EQ(ItemLines(Log()),
              QStringList({QStringLiteral("[ERR] %1 skipped, unsupported file type !").arg(cut),
                           QStringLiteral("[OK] Page 1: %1 (100 %)").arg(inside),
                           QStringLiteral("[OK] Page 2: %1 (100 %)").arg(claimsLarge)}));
    EXPECT_TRUE(HasSummary(Log(), 2, 1, 0));
}
