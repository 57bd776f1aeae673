#include "BuildLogLines.h"
#include "E2eFixtures.h"
#include "HeifWebpFixtures.h"
#include "ImageFixtures.h"
#include "JpegFixtures.h"
#include "PdfTools.h"
#include "PixelComparison.h"
#include "QtPdfReaders.h"
#include "TestData.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// The mean difference of all components of two images of one size; 255 when
// the sizes differ.
double MeanDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return 255;
    }
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    }
    return sum / (3.0 * a.width() * a.height());
}

struct CliResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// A sanitizer that cannot open its report file (no descriptor left) reports
// on the error output instead.
void ExpectNoSanitizerReportIn(const QString& err) {
    static const QRegularExpression report(
        QStringLiteral("^==\\d+==ERROR: |^SUMMARY: \\w*Sanitizer|: runtime error: "),
        QRegularExpression::MultilineOption);
    EXPECT_FALSE(report.match(err).hasMatch()) << "a sanitizer report of a child:\n"
                                               << err.toStdString();
}

// Each test runs the program in a folder of its own, with a home folder that
// must stay empty: the command line never writes a settings file.
class CliTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_reports.isValid());
        // Children that run as another user write their reports there too.
        ASSERT_EQ(chmod(QFile::encodeName(m_reports.path()).constData(), 0777), 0);
        home = Path("home");
        ASSERT_TRUE(QDir().mkpath(home));
        pdf = Path("out.pdf");
    }

    void TearDown() override {
        ExpectNoSanitizerReports();
        QStringList written;
        for (QDirIterator it(home, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
             it.hasNext();) {
            written.append(it.next());
        }
        EXPECT_TRUE(written.isEmpty()) << written.join('\n').toStdString();
        const QString besideProgram = QFileInfo(DUZERE_CLI).absolutePath() + "/duzere.ini";
        EXPECT_FALSE(QFileInfo::exists(besideProgram));
    }

    QString Path(const QString& name) const { return m_dir.filePath(name); }

    // What the program runs with: an empty home and the test's overrides. A
    // sanitized program writes its reports into m_reports, where TearDown
    // finds them whatever its exit status and whether its output is read.
    QProcessEnvironment Environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home);
        environment.insert("XDG_CONFIG_HOME", home + "/.config");
        environment.insert(environmentOverrides);
        const QString logPath = ":log_path=" + m_reports.filePath("report");
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
            environment.insert(name, environment.value(name) + logPath);
        }
        return environment;
    }

    void Prepare(QProcess& process) const {
        process.setProcessEnvironment(Environment());
        process.setWorkingDirectory(m_dir.path());
    }

    void ExpectNoSanitizerReports() const {
        for (const QString& report : FileEntries(m_reports.path())) {
            ADD_FAILURE() << "a sanitizer report of a child:\n"
                          << ReadFile(m_reports.filePath(report)).toStdString();
        }
    }

    void Start(QProcess& process, const QStringList& arguments) const {
        Prepare(process);
        process.start(DUZERE_CLI, arguments);
        ASSERT_TRUE(process.waitForStarted());
    }

    static CliResult Finish(QProcess& process) {
        CliResult result;
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        result.exitCode = process.exitCode();
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        ExpectNoSanitizerReportIn(result.err);
        return result;
    }

    CliResult Run(const QStringList& arguments) const {
        QProcess process;
        Start(process, arguments);
        return Finish(process);
    }

    // The one line a finished run prints: "2 pages written, 0 files skipped,
    // 1.5 KB: PATH", the size that of the PDF.
    void ExpectSummary(const QString& out, int pages, const QString& skipped) const {
        static const QRegularExpression line(QStringLiteral(
            "^(\\d+) pages? written, (.+), (\\d+(?:\\.\\d+)?) (bytes|KB|MB): (.+)\n$"));
        const QRegularExpressionMatch match = line.match(out);
        ASSERT_TRUE(match.hasMatch()) << out.toStdString();
        EXPECT_EQ(match.captured(1).toInt(), pages);
        EXPECT_EQ(match.captured(2), skipped);
        EXPECT_EQ(match.captured(5), pdf);
        const double unit = match.captured(4) == "bytes" ? 1
                            : match.captured(4) == "KB"  ? 1024
                                                         : 1048576;
        EXPECT_NEAR(match.captured(3).toDouble(), double(QFileInfo(pdf).size()) / unit, 0.01);
    }

    // Every file in the test's folder, hidden ones too: the inputs, the PDF
    // and its log, and nothing a run left on its way.
    QStringList FilesLeft() const { return FileEntries(m_dir.path()); }

    // Copies of one image, named img000.<suffix> on, for runs that take a while.
    QStringList WriteImages(int count, const QImage& image, const char* suffix) const {
        const QString first = Path(QStringLiteral("img000.") + suffix);
        EXPECT_TRUE(QImageWriter(first).write(image));
        QStringList paths{first};
        for (int i = 1; i < count; ++i) {
            paths.append(Path(QStringLiteral("img%1.").arg(i, 3, 10, QLatin1Char('0')) + suffix));
            EXPECT_TRUE(QFile::copy(first, paths.last()));
        }
        return paths;
    }

    // Whether the process runs still; state() alone learns of its end only
    // when asked to wait.
    static bool Running(QProcess& process) {
        return !process.waitForFinished(0) && process.state() == QProcess::Running;
    }

    // Waits until the log of the run exists: the build has begun.
    static bool WaitForBuild(QProcess& process, const QString& logPath) {
        QElapsedTimer timer;
        timer.start();
        while (!QFileInfo::exists(logPath) && Running(process) && timer.elapsed() < 30000) {
            QThread::msleep(1);
        }
        return Running(process);
    }

    // Files without a name in the test's folder that the process has open:
    // the spool while it builds, the spool and the PDF while it saves.
    int UnnamedFilesOpenBy(qint64 pid) const {
        int count = 0;
        const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
        const QByteArray folder = QFile::encodeName(m_dir.path()) + '/';
        for (const QString& fd :
             QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            char target[4096];
            const ssize_t length =
                ::readlink(QFile::encodeName(fds + '/' + fd).constData(), target, sizeof target);
            const QByteArray link(target, length > 0 ? int(length) : 0);
            if (link.startsWith(folder) && link.endsWith(" (deleted)")) {
                ++count;
            }
        }
        return count;
    }

    QTemporaryDir m_dir;
    QTemporaryDir m_reports; // a sanitized child's reports, outside the test's folder
    QString home;
    QString pdf;
    QProcessEnvironment environmentOverrides;
};

TEST_F(CliTest, HelpDocumentsTheOptions) {
    for (const char* option : {"--help", "-h"}) {
        const CliResult result = Run({option});
        EXPECT_EQ(result.exitCode, 0);
        for (const char* documented :
             {"duzere-cli [options] -o OUTPUT.pdf PATH...", "PATH ", "-o, --output FILE",
              "--settings FILE", "--set KEY=VALUE", "--list-settings", "-f, --force", "-q, --quiet",
              "-v, --verbose", "-h, --help", "--version", "--turn ANGLE",
              // The order: the paths are sorted unless the sort is switched off.
              "sorted by file name when SortAfterDrop is 1",
              "--set SortAfterDrop=0 keeps the order given"}) {
            EXPECT_TRUE(result.out.contains(documented)) << option << " lacks " << documented;
        }
        EXPECT_FALSE(result.out.contains("in the order given"));
        EXPECT_TRUE(result.err.isEmpty());
    }
}

TEST_F(CliTest, VersionIsTheProgramTitle) {
    const CliResult result = Run({"--version"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out.toStdString(), "duzere 1.0.46\n");
}

TEST_F(CliTest, UsageErrorsExitWith2) {
    const QString image = E2eFixture("quad.png");
    const std::vector<QStringList> cases = {
        {"--bogus", "-o", pdf, image},
        {"--set", "NoSuchKey=1", "-o", pdf, image},
        {"--set", "JpgQuality=high", "-o", pdf, image},
        {"--set", "JpgQuality", "-o", pdf, image},
        {"-o", pdf},
        {image},
        {image, "-o"},
        {"--force=yes", "-o", pdf, image},
        {"-j", "0", "-o", pdf, image},
        {"--jobs=many", "-o", pdf, image},
        {"-o", pdf, image, "-j"},
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const CliResult result = Run(arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_FALSE(result.err.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(pdf));
    }
}

TEST_F(CliTest, WritesThePdfAndItsLogQuietlyWhenNotOnATerminal) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdfinfo, PdfTool::Pdftoppm);
    const CliResult result = Run({"-o", pdf, E2eFixture("quad.png"), E2eFixture("quad.jpg")});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_TRUE(result.err.isEmpty())
        << "no progress without a terminal: " << result.err.toStdString();
    ExpectSummary(result.out, 2, "0 files skipped");
    ASSERT_TRUE(PassesQpdfCheck(pdf));
    EXPECT_EQ(PageSizes(pdf).size(), 2u);
    EXPECT_TRUE(ShowsQuadAt(RenderPage(pdf, 2), QRectF(0, 0, kQuadWidth, kQuadHeight), 40));
    const QStringList log = LogLines(pdf + ".log");
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log[0].toStdString(), "duzere 1.0.46 (x64)");
    EXPECT_TRUE(HasSummary(log, 2, 0, 0));
}

// The thread count changes how the pages are prepared, not what is written.
TEST_F(CliTest, JobsSetTheThreadsThatPreparePages) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdfinfo);
    const QStringList images = {E2eFixture("quad.png"), E2eFixture("quad.jpg"),
                                E2eFixture("quad.bmp"), E2eFixture("quad.gif")};
    QStringList logs;
    for (const QStringList& jobs : {QStringList{"-j", "1"}, QStringList{"--jobs=3"}}) {
        SCOPED_TRACE(jobs.join(' ').toStdString());
        const CliResult result = Run(jobs + QStringList{"-f", "-o", pdf} + images);
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        ASSERT_TRUE(PassesQpdfCheck(pdf));
        EXPECT_EQ(PageSizes(pdf).size(), 4u);
        logs.append(ItemLines(LogLines(pdf + ".log")).join('\n'));
    }
    EXPECT_EQ(logs[0], logs[1]);
}

// --turn turns every page clockwise, on top of a photo's own orientation; a
// passed-through JPEG keeps its bytes.
TEST_F(CliTest, TurnTurnsEveryPage) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdfinfo, PdfTool::Pdftoppm);
    const QString photo = E2eFixture("orientation-6.jpg");
    const CliResult result = Run({"--turn", "90", "--set", "JpgNoRecompression=1", "-o", pdf,
                                  E2eFixture("quad.png"), photo});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    ASSERT_TRUE(PassesQpdfCheck(pdf));
    EXPECT_EQ(PageSizes(pdf), std::vector<QSizeF>(2, QSizeF(kQuadHeight, kQuadWidth)));
    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE(page);
        // The quad turned right: red top right, green bottom right, blue top
        // left, yellow bottom left.
        const QImage rendered = RenderPage(pdf, page);
        ASSERT_EQ(rendered.size(), QSize(kQuadHeight, kQuadWidth));
        const QPoint corners[4] = {{75, 50}, {75, 150}, {25, 50}, {25, 150}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_LE(ColourDistance(rendered.pixel(corners[i]), kQuadColours[i]), 40) << i;
        }
    }
    const std::vector<PdfImageObject> images = ImageObjects(ReadFile(pdf));
    ASSERT_EQ(images.size(), 2u);
    // Sorted by name, the photo comes first.
    EXPECT_TRUE(images[0].data == ReadFile(photo)) << "the JPEG's bytes changed";
    const QStringList lines = ItemLines(LogLines(pdf + ".log"));
    ASSERT_EQ(lines.size(), 2);
    for (const QString& line : lines) {
        EXPECT_TRUE(line.endsWith(" - turned 90°")) << line.toStdString();
    }

    const struct {
        QStringList arguments;
        const char* value;
    } bad[] = {{{"--turn", "45"}, "45"}, {{"--turn=0"}, "0"}, {{"--turn", "right"}, "right"}};
    for (const auto& c : bad) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CliResult refused = Run(c.arguments + QStringList{"-f", "-o", pdf, photo});
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_TRUE(refused.err.contains(QStringLiteral("not ") + c.value))
            << refused.err.toStdString();
    }
}

TEST_F(CliTest, AnExistingOutputNeedsForce) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf);
    ASSERT_TRUE(WriteFile(pdf, "an older file"));
    const CliResult refused = Run({"-o", pdf, E2eFixture("quad.png")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("--force")) << refused.err.toStdString();
    EXPECT_EQ(ReadFile(pdf), "an older file");
    EXPECT_FALSE(QFileInfo::exists(pdf + ".log"));

    const CliResult forced = Run({"-f", "-o", pdf, E2eFixture("quad.png")});
    EXPECT_EQ(forced.exitCode, 0) << forced.err.toStdString();
    EXPECT_TRUE(PassesQpdfCheck(pdf));
}

TEST_F(CliTest, SkippedAndMissingFilesExitWith3) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdfinfo);
    const QString text = E2eFixture("not-an-image.txt");
    const QString missing = Path("gone.png");

    // Probed at the drop, the text file and the missing one are skipped
    // there, each with its own reason.
    const CliResult atDrop = Run({"-o", pdf, E2eFixture("quad.png"), text, missing});
    EXPECT_EQ(atDrop.exitCode, 3);
    EXPECT_EQ(atDrop.err, "duzere-cli: skipped " + text +
                              ": not a supported image\n"
                              "duzere-cli: skipped " +
                              missing + ": not found\n");
    ExpectSummary(atDrop.out, 1, "2 files skipped");
    ASSERT_TRUE(PassesQpdfCheck(pdf));
    EXPECT_EQ(PageSizes(pdf).size(), 1u);
    EXPECT_TRUE(HasSummary(LogLines(pdf + ".log"), 1, 0, 0));

    // Unprobed, both reach the build, which reports them.
    const CliResult inBuild =
        Run({"-f", "--set", "Preprocessing=0", "-o", pdf, E2eFixture("quad.png"), text, missing});
    EXPECT_EQ(inBuild.exitCode, 3);
    EXPECT_TRUE(inBuild.err.contains("There were some errors processing the files ...\n\n"
                                     "Files skipped : 1\n\n"
                                     "Files missing : 1\n\n"
                                     "Please see the log  \"" +
                                     pdf + ".log\"\n\nfor more info.\n"))
        << inBuild.err.toStdString();
    ExpectSummary(inBuild.out, 1, "1 file skipped, 1 missing");
    const QStringList log = LogLines(pdf + ".log");
    EXPECT_TRUE(HasSummary(log, 1, 1, 1));
    EXPECT_TRUE(log.contains("[ERR] " + missing + " is missing !"));
    EXPECT_TRUE(log.contains("[ERR] " + text + " skipped, unsupported file type !"));
}

TEST_F(CliTest, ATwelveBitJpegIsSkippedForWhatItIs) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdfinfo);
    const QString photo = Path("scan.jpg");
    const Bytes bytes = MakeTwelveBitJpeg(16, 8);
    ASSERT_TRUE(
        WriteFile(photo, QByteArray(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    const QString reason = "12-bit JPEG, which this system cannot decode";

    const CliResult atDrop = Run({"-o", pdf, E2eFixture("quad.png"), photo});
    EXPECT_EQ(atDrop.exitCode, 3);
    EXPECT_EQ(atDrop.err, "duzere-cli: skipped " + photo + ": " + reason + "\n");
    ExpectSummary(atDrop.out, 1, "1 file skipped");

    // Alone, it is named the same before the run gives up.
    const CliResult alone = Run({"-f", "-o", pdf, photo});
    EXPECT_EQ(alone.exitCode, 1);
    EXPECT_TRUE(alone.err.startsWith("duzere-cli: skipped " + photo + ": " + reason + "\n"))
        << alone.err.toStdString();

    // Unprobed, and passed through or not, the build names it in the log.
    for (const char* passThrough : {"JpgNoRecompression=1", "JpgNoRecompression=0"}) {
        SCOPED_TRACE(passThrough);
        const CliResult inBuild = Run({"-f", "--set", "Preprocessing=0", "--set", passThrough, "-o",
                                       pdf, E2eFixture("quad.png"), photo});
        EXPECT_EQ(inBuild.exitCode, 3);
        ExpectSummary(inBuild.out, 1, "1 file skipped");
        const QStringList log = LogLines(pdf + ".log");
        EXPECT_TRUE(HasSummary(log, 1, 1, 0));
        EXPECT_TRUE(log.contains("[ERR] " + photo + " skipped, " + reason + " !"))
            << log.join('\n').toStdString();
    }
}

// A folder of HEIC, AVIF and WebP photos, one of them stored sideways with a
// rotation for the reader to apply, gives upright pages that show their
// sources, lossy or lossless.
// Today's photos beside scans: each file's every page, upright.
TEST_F(CliTest, HeifWebpAndTiffPagesBecomeUprightPages) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdfinfo, PdfTool::Pdftoppm, PdfTool::Mutool);
    const QImage quad = QImage(E2eFixture("quad.png")).convertToFormat(QImage::Format_RGB888);
    QImage clear = quad.convertToFormat(QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    QImage black(quad.size(), QImage::Format_RGB888);
    black.fill(Qt::black);
    HeifOptions avif;
    avif.coding = HeifCoding::Av1;
    HeifOptions turned;
    turned.orientation = 6;
    const QString folder = Path("photos");
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::pair<const char*, QByteArray> files[] = {
        {"1.heic", MakeHeif(quad)},
        {"2.avif", MakeHeif(quad, avif)},
        {"3.heic", MakeHeif(quad.transformed(QTransform().rotate(-90)), turned)},
        {"4.webp", MakeWebp(quad, false)},
        {"5.webp", MakeAnimatedWebp({quad, black})},
        {"6.webp", MakeWebp(clear, true)},
    };
    for (const auto& [name, bytes] : files) {
        ASSERT_TRUE(WriteFile(folder + '/' + name, bytes)) << name;
    }
    // Three pages of their own sizes, and one stored sideways (orientation 6).
    for (const auto& [fixture, name] :
         {std::pair{"tiff/three-pages.tif", "7.tif"}, std::pair{"tiff/sideways-6.tif", "8.tif"}}) {
        ASSERT_TRUE(
            QFile::copy(QString::fromStdString(TestDataPath(fixture)), folder + '/' + name));
    }
    const std::vector<QSizeF> tiffSizes = {QSizeF(40, 30), QSizeF(50, 20), QSizeF(25, 60),
                                           QSizeF(30, 40)};
    const QImage sideways = QImage(QString::fromStdString(TestDataPath("tiff/rgb-40x30.png")))
                                .convertToFormat(QImage::Format_RGB888)
                                .transformed(QTransform().rotate(90));
    for (const char* compression : {"JpgCompression=1", "JpgCompression=0"}) {
        SCOPED_TRACE(compression);
        const CliResult result = Run({"-f", "--set", compression, "-o", pdf, folder});
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        ExpectSummary(result.out, 10, "0 files skipped");
        ASSERT_TRUE(PassesQpdfCheck(pdf));
        const std::vector<QSizeF> sizes = PageSizes(pdf);
        ASSERT_EQ(sizes.size(), 10u);
        EXPECT_EQ(std::vector<QSizeF>(sizes.begin() + 6, sizes.end()), tiffSizes);
        // The sideways scan comes upright: its top row is the stored left column.
        const QImage upright = RenderPageUnsmoothed(pdf, 10).scaled(sideways.size());
        EXPECT_LE(MeanDifference(upright, sideways), compression[15] == '1' ? 12.0 : 3.0);
        for (int page = 1; page <= 5; ++page) {
            SCOPED_TRACE(page);
            EXPECT_EQ(sizes[page - 1], QSizeF(kQuadWidth, kQuadHeight));
            EXPECT_TRUE(
                ShowsQuadAt(RenderPage(pdf, page), QRectF(0, 0, kQuadWidth, kQuadHeight), 40));
        }
        // Wholly transparent, kept as a soft mask: white paper shows.
        EXPECT_LE(ColourDistance(RenderPageUnsmoothed(pdf, 6).pixel(100, 50), qRgb(255, 255, 255)),
                  4);
        const std::vector<PdfImageObject> images = ImageObjects(ReadFile(pdf));
        ASSERT_FALSE(images.empty());
        EXPECT_EQ(images[0].filter, compression[15] == '1' ? "DCTDecode" : "FlateDecode");
    }
}

TEST_F(CliTest, FailuresExitWith1) {
    // Nothing added: each path's reason, then the verdict by what was found.
    const QString text = E2eFixture("not-an-image.txt");
    const QString typo = Path("Holliday");
    const struct {
        QStringList paths;
        QString err;
    } nothing[] = {
        {{text},
         "duzere-cli: skipped " + text +
             ": not a supported image\nNo files added, format not supported.\n"},
        {{typo}, "duzere-cli: skipped " + typo + ": not found\nNo files added, nothing found.\n"},
        {{typo, text},
         "duzere-cli: skipped " + typo + ": not found\nduzere-cli: skipped " + text +
             ": not a supported image\n"
             "No files added, not found or format not supported.\n"},
    };
    for (const auto& c : nothing) {
        SCOPED_TRACE(c.paths.join(' ').toStdString());
        const CliResult nothingAdded = Run(QStringList{"-o", pdf} + c.paths);
        EXPECT_EQ(nothingAdded.exitCode, 1);
        EXPECT_EQ(nothingAdded.err, c.err);
        EXPECT_TRUE(nothingAdded.out.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(pdf));
        EXPECT_FALSE(QFileInfo::exists(pdf + ".log"));
    }

    // Unprobed files all turn out missing or unusable in the build: no PDF.
    const CliResult noPages = Run(
        {"--set", "Preprocessing=0", "-o", pdf, Path("gone.png"), E2eFixture("not-an-image.txt")});
    EXPECT_EQ(noPages.exitCode, 1);
    EXPECT_FALSE(QFileInfo::exists(pdf));
    EXPECT_TRUE(noPages.err.contains("Files skipped : 1\n\nFiles missing : 1\n"));
    EXPECT_TRUE(HasSummary(LogLines(pdf + ".log"), 0, 1, 1));

    // An output that cannot be created is named with the reason before any
    // file is read: the damaged PNG would otherwise be heard from, -v or not.
    const QString damaged = Path("damaged.png");
    ASSERT_TRUE(WriteFile(damaged, ReadFile(E2eFixture("quad.png")).left(300)));
    for (const auto& [output, reason] :
         {std::pair{Path("no-such-folder/out.pdf"), QString("No such file or directory")},
          std::pair{m_dir.path(), QString("Is a directory")}}) {
        const CliResult notWritten =
            Run({"-v", "-f", "-o", output, damaged, E2eFixture("quad.png")});
        EXPECT_EQ(notWritten.exitCode, 1);
        EXPECT_EQ(notWritten.err, "duzere-cli: cannot create " + output + ": " + reason + "\n");
        EXPECT_TRUE(notWritten.out.isEmpty());
    }
    QFile::remove(damaged);

    const QString input = CopyE2eFixture("quad.png", m_dir.path());
    const CliResult overInput = Run({"-f", "-o", input, input});
    EXPECT_EQ(overInput.exitCode, 1);
    EXPECT_EQ(ReadFile(input), ReadFile(E2eFixture("quad.png")));
    EXPECT_FALSE(QFileInfo::exists(input + ".log"));
}

TEST_F(CliTest, ReadsTheSettingsFileAndOverridesIt) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Pdfinfo);
    const QString ini = Path("custom.ini");
    ASSERT_TRUE(WriteFile(ini, "[PDF creation]\r\nPaperFormat = 1\r\nPaperOrientation = 2\r\n"));
    const QByteArray before = ReadFile(ini);
    const struct {
        QStringList overrides;
        QSizeF page;
    } cases[] = {
        {{}, {841.89, 595.28}},
        {{"--set", "PaperOrientation=1"}, {595.28, 841.89}},
        {{"--set", "paperformat=9"}, {200, 100}}, // clamped to 5, Paperless
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.overrides.join(' ').toStdString());
        const CliResult result = Run(QStringList{"-f", "--settings", ini} + c.overrides +
                                     QStringList{"-o", pdf, E2eFixture("quad.png")});
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        const std::vector<QSizeF> sizes = PageSizes(pdf);
        ASSERT_EQ(sizes.size(), 1u);
        EXPECT_NEAR(sizes[0].width(), c.page.width(), 0.01);
        EXPECT_NEAR(sizes[0].height(), c.page.height(), 0.01);
    }
    EXPECT_EQ(ReadFile(ini), before);
    EXPECT_EQ(Run({"--settings", Path("none.ini"), "-o", pdf, E2eFixture("quad.png")}).exitCode, 2);
}

TEST_F(CliTest, PathsAreTakenAsOneDrop) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Pdfinfo);
    // Paperless pages take their image's size, so the page sizes tell the order.
    const auto write = [&](const QString& name, int width) {
        QImage image(width, 10, QImage::Format_RGB32);
        image.fill(Qt::gray);
        QDir().mkpath(QFileInfo(Path(name)).absolutePath());
        ASSERT_TRUE(QImageWriter(Path(name)).write(image));
    };
    write("album/m.png", 20);
    write("album/sub/a.png", 30);
    write("album/z.png", 40);
    write("b.png", 50);
    const struct {
        QStringList settings;
        std::vector<double> widths;
    } cases[] = {
        {{}, {50, 20, 40}}, // sorted by name
        {{"EnableSubFolders=1"}, {30, 50, 20, 40}},
        {{"EnableSubFolders=1", "SortAfterDrop=0"}, {20, 30, 40, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings.join(' ').toStdString());
        QStringList arguments{"-f", "--set", "DocTitleFromFileName=1"};
        for (const QString& setting : c.settings) {
            arguments << "--set" << setting;
        }
        // Relative paths, as a shell passes them.
        const CliResult result =
            Run(arguments + QStringList{"-o", "My Album.pdf", "album", "b.png"});
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        const QString written = Path("My Album.pdf");
        std::vector<double> widths;
        for (const QSizeF& size : PageSizes(written)) {
            widths.push_back(size.width());
        }
        EXPECT_EQ(widths, c.widths);
        EXPECT_TRUE(ReadFile(written).contains("/Title (My Album)"));
        const QStringList items = ItemLines(LogLines(written + ".log"));
        ASSERT_FALSE(items.isEmpty());
        EXPECT_TRUE(items[0].startsWith("[OK] Page 1: " + m_dir.path() + "/"))
            << "relative paths are made absolute: " << items[0].toStdString();
    }
}

TEST_F(CliTest, StopSignalsCancelBetweenPages) {
#ifdef DUZERE_SANITIZED
    // A page takes longer than the cancel's one-second deadline there, which
    // then ends the run inside a page, before its summary.
    GTEST_SKIP() << "pages are too slow for the cancel's deadline under the sanitizers";
#endif
    // Large enough that the run is still busy when the signal comes (scaled,
    // so that the PNG data cannot go in as it is), and unprobed so that the
    // build starts at once.
    QImage image(1600, 1200, QImage::Format_RGB32);
    image.fill(qRgb(200, 30, 60));
    const QStringList images = WriteImages(200, image, "png");
    const QStringList arguments =
        QStringList{"--set", "Preprocessing=0", "--set", "JpgCompression=0",
                    "--set", "ImageScaling=99", "-o",    pdf} +
        images;

    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        QFile::remove(pdf + ".log");
        QProcess process;
        Start(process, arguments);
        // The log opens as the build starts; the signal then lands between pages.
        ASSERT_TRUE(WaitForBuild(process, pdf + ".log"));
        ASSERT_EQ(::kill(pid_t(process.processId()), signal), 0);
        const CliResult result = Finish(process);

        EXPECT_EQ(result.exitCode, 130) << result.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(pdf));
        const QStringList log = LogLines(pdf + ".log");
        const qsizetype pages = ItemLines(log).size();
        EXPECT_GE(pages, 1);
        EXPECT_LT(pages, 200);
        EXPECT_TRUE(HasSummary(log, int(pages), 0, 0, "CANCELLED"));
        // The summary names no PDF, as none was written.
        EXPECT_TRUE(log.contains("Output file       : Not available."))
            << log.join('\n').toStdString();
        EXPECT_EQ(FilesLeft().size(), images.size() + 1) << "a temporary file is left";
    }
}

// A second stop signal ends the program at once, or the cancel of the first
// ends it first; either way nothing is left but the previous PDF.
TEST_F(CliTest, ASecondStopSignalLeavesNothing) {
    QImage image(1600, 1200, QImage::Format_RGB32);
    image.fill(qRgb(20, 130, 60));
    const QStringList images = WriteImages(100, image, "png");
    ASSERT_TRUE(WriteFile(pdf, "an older file"));
    for (const auto& [first, second] : {std::pair{SIGINT, SIGINT}, std::pair{SIGTERM, SIGHUP}}) {
        SCOPED_TRACE(std::string(strsignal(first)) + ", then " + strsignal(second));
        QFile::remove(pdf + ".log");
        QProcess process;
        Start(process, QStringList{"-f", "--set", "Preprocessing=0", "--set", "ImageScaling=99",
                                   "--set", "JpgCompression=0", "-o", pdf} +
                           images);
        ASSERT_TRUE(WaitForBuild(process, pdf + ".log"));
        ASSERT_EQ(::kill(pid_t(process.processId()), first), 0);
        QThread::msleep(20);
        ::kill(pid_t(process.processId()), second);
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_TRUE(process.exitStatus() == QProcess::CrashExit || process.exitCode() == 130);
        EXPECT_EQ(ReadFile(pdf), "an older file");
        EXPECT_EQ(FilesLeft().size(), images.size() + 2) << FilesLeft().join(' ').toStdString();
    }
}

// Killed while it builds, or while it saves: the previous PDF stays as it was
// (or, killed after the new one took its name, the new one is complete), and
// no temporary file outlives the process.
TEST_F(CliTest, AKilledRunLeavesThePreviousPdf) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf);
    // JPEGs of noise go in unchanged and make a file large enough that its
    // save can be caught.
    const QImage image = NoiseImage(2000, 1500, 46, QImage::Format_RGB888);
    const QStringList images = WriteImages(30, image, "jpg");
    ASSERT_TRUE(WriteFile(pdf, "an older file"));
    for (const bool whileSaving : {false, true}) {
        SCOPED_TRACE(whileSaving ? "while saving" : "while building");
        QFile::remove(pdf + ".log");
        QProcess process;
        Start(process, QStringList{"-f", "--set", "Preprocessing=0", "--set",
                                   "JpgNoRecompression=1", "-o", pdf} +
                           images);
        ASSERT_TRUE(WaitForBuild(process, pdf + ".log"));
        const qint64 pid = process.processId();
        QElapsedTimer timer;
        timer.start();
        const int unnamedFiles = whileSaving ? 2 : 1;
        while (UnnamedFilesOpenBy(pid) < unnamedFiles && Running(process) &&
               timer.elapsed() < 30000) {
            QThread::usleep(200);
        }
        ASSERT_TRUE(Running(process)) << "the moment to kill was missed";
        ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
        const QByteArray left = ReadFile(pdf);
        EXPECT_TRUE(left == "an older file" || (whileSaving && PassesQpdfCheck(pdf)));
        EXPECT_EQ(FilesLeft().size(), images.size() + 2) << FilesLeft().join(' ').toStdString();
    }
}

TEST_F(CliTest, AFileSizeLimitIsReportedAndLeavesNothing) {
    const QImage image = NoiseImage(800, 600, 7, QImage::Format_RGB888);
    const QStringList images = WriteImages(3, image, "jpg");
    ASSERT_GT(QFileInfo(images[0]).size(), 150000);
    ASSERT_TRUE(WriteFile(pdf, "an older file"));
    for (const char* passThrough : {"JpgNoRecompression=1", "JpgNoRecompression=0"}) {
        SCOPED_TRACE(passThrough);
        QFile::remove(pdf + ".log");
        QProcess process;
        // Files may grow to 200 kB, as on a nearly full disk; the program is
        // not told to ignore the signal that the limit sends.
        process.setChildProcessModifier([] {
            const rlimit limit{200000, 200000};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, SIG_DFL);
        });
        Start(process, QStringList{"-f", "--set", "Preprocessing=0", "--set", passThrough, "--set",
                                   "JpgQuality=10", "-o", pdf} +
                           images);
        const CliResult result = Finish(process);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.err.contains("File I/O error")) << result.err.toStdString();
        EXPECT_EQ(ReadFile(pdf), "an older file");
        EXPECT_EQ(FilesLeft().size(), images.size() + 2) << FilesLeft().join(' ').toStdString();
    }
}

// A photo with damaged entropy data, or cut short, among good ones: in every
// mode it is a page of what could be read or a skip that names it, and the
// run ends with its status, never by a signal.
TEST_F(CliTest, DamagedPhotosAreAPageOrANamedSkipInEveryMode) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf);
    const QImage image = NoiseImage(640, 480, 11, QImage::Format_RGB888);
    const QString good = Path("good.jpg");
    ASSERT_TRUE(QImageWriter(good).write(image));
    const QByteArray bytes = ReadFile(good);
    const qsizetype scan = bytes.indexOf(QByteArray("\xFF\xDA", 2));
    QByteArray damaged = bytes;
    damaged.replace((scan + bytes.size()) / 2, 4, QByteArray("\xFF\xD4\x00\x13", 4));
    QStringList files{good};
    files.append(Path("damaged.jpg"));
    ASSERT_TRUE(WriteFile(files.last(), damaged));
    for (const int percent : {25, 50, 90}) {
        files.append(Path(QStringLiteral("cut%1.jpg").arg(percent)));
        ASSERT_TRUE(WriteFile(files.last(), bytes.left(bytes.size() * percent / 100)));
    }
    const QStringList modes[] = {
        {},
        {"--set", "Preprocessing=0"},
        {"--set", "JpgNoRecompression=1"},
        {"--set", "JpgCompression=0"},
        {"--set", "ImageScaling=50"},
        {"--set", "TransparencyMode=1"},
        {"--set", "TransparencyMode=2"},
    };
    for (const QStringList& mode : modes) {
        SCOPED_TRACE(mode.join(' ').toStdString());
        const CliResult result =
            Run(QStringList{"-f", "--set", "SortAfterDrop=0", "-o", pdf} + mode + files);
        ASSERT_TRUE(result.exitCode == 0 || result.exitCode == 3) << result.err.toStdString();
        EXPECT_TRUE(PassesQpdfCheck(pdf));
        // Left out at the drop or skipped in the build, a file is named; the
        // good one is a page.
        const QStringList lines = ItemLines(LogLines(pdf + ".log"));
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines[0].startsWith("[OK] Page 1: " + good)) << lines[0].toStdString();
        for (const QString& file : files) {
            const bool page = lines.filter(file).join(' ').startsWith("[OK] Page");
            EXPECT_TRUE(page || result.err.contains(file)) << file.toStdString();
        }
    }
}

// Out of file descriptors a file is waited for and read, never taken for a
// bad one: with the limit at 20 (soft and hard), every file of a mixed batch
// is a page, passed through or not.
TEST_F(CliTest, AFewFileDescriptorsStillMakeEveryPage) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf);
    QStringList files;
    for (const char* name : {"quad.jpg", "quad.png", "quad.bmp", "quad.gif", "quad.tif"}) {
        for (int copy = 0; copy < 8; ++copy) {
            files.append(Path(QStringLiteral("%1-%2").arg(copy).arg(QLatin1String(name))));
            ASSERT_TRUE(QFile::copy(E2eFixture(name), files.last()));
        }
    }
    for (const char* passThrough : {"JpgNoRecompression=1", "JpgNoRecompression=0"}) {
        SCOPED_TRACE(passThrough);
        QProcess process;
        process.setChildProcessModifier([] {
            const rlimit limit{20, 20};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        });
        Start(process, QStringList{"-f", "--set", passThrough, "-o", pdf} + files);
        const CliResult result = Finish(process);
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        ExpectSummary(result.out, 40, "0 files skipped");
        EXPECT_TRUE(PassesQpdfCheck(pdf));
    }
}

TEST_F(CliTest, NamesUpToTheFileSystemsLimit) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf);
    for (const int length : {251, 255}) {
        SCOPED_TRACE(length);
        const QString output = Path(QString(length - 4, 'n') + ".pdf");
        const CliResult result = Run({"-o", output, E2eFixture("quad.png")});
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_TRUE(PassesQpdfCheck(output));
        // The log's name is four bytes longer: beyond the limit there is none.
        EXPECT_EQ(QFileInfo::exists(output + ".log"), length + 4 <= 255);
        EXPECT_EQ(FilesLeft().size(), length + 4 <= 255 ? 2 : 1);
        QFile::remove(output);
        QFile::remove(output + ".log");
    }
}

// A second run on one output starts while the first builds: it waits for the
// first, then, without --force, finds the PDF there and leaves it; with
// --force it writes it anew. Either way the log beside the PDF is the log of
// that PDF's run.
TEST_F(CliTest, TwoRunsOfOneOutput) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Pdfinfo);
    QImage image(1200, 900, QImage::Format_RGB32);
    image.fill(qRgb(90, 90, 200));
    const QStringList images = WriteImages(20, image, "png");
    for (const bool force : {false, true}) {
        SCOPED_TRACE(force ? "with --force" : "without --force");
        QFile::remove(pdf);
        QFile::remove(pdf + ".log");
        const QStringList common =
            QStringList{"--set", "Preprocessing=0", "--set", "JpgCompression=0",
                        "--set", "ImageScaling=99", "-o",    pdf} +
            (force ? QStringList{"-f"} : QStringList{});
        QProcess first;
        QProcess second;
        Start(first, common + images);
        ASSERT_TRUE(WaitForBuild(first, pdf + ".log"));
        Start(second, common + images.mid(0, 2));
        const CliResult firstResult = Finish(first);
        const CliResult secondResult = Finish(second);
        EXPECT_EQ(firstResult.exitCode, 0) << firstResult.err.toStdString();
        const qsizetype pages = force ? 2 : 20;
        EXPECT_EQ(PageSizes(pdf).size(), size_t(pages));
        const QStringList log = LogLines(pdf + ".log");
        EXPECT_EQ(ItemLines(log).size(), pages);
        EXPECT_TRUE(HasSummary(log, int(pages), 0, 0));
        if (force) {
            EXPECT_EQ(secondResult.exitCode, 0) << secondResult.err.toStdString();
        } else {
            EXPECT_EQ(secondResult.exitCode, 1);
            EXPECT_TRUE(secondResult.err.contains("The PDF was not saved: a file of its name "
                                                  "exists.\n\n" +
                                                  pdf + "\n\nThat file was left as it is."))
                << secondResult.err.toStdString();
        }
        EXPECT_EQ(FilesLeft().size(), images.size() + 2);
    }
}

TEST_F(CliTest, ProgressIsShownOnATerminal) {
    const QString script = QStandardPaths::findExecutable("script");
    if (script.isEmpty()) {
        DUZERE_PREREQUISITE_MISSING("needs script(1) to give the program a terminal");
    }
    const QString command =
        QStringLiteral("'%1' -o '%2' '%3' '%4'")
            .arg(DUZERE_CLI, pdf, E2eFixture("quad.png"), E2eFixture("quad.gif"));
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet);
        QFile::remove(pdf);
        QProcess process;
        Prepare(process);
        process.start(script, {"-qec", quiet ? command + " -q" : command, "/dev/null"});
        const CliResult result = Finish(process);
        EXPECT_EQ(result.exitCode, 0) << result.out.toStdString();
        EXPECT_EQ(result.out.contains("1 of 2  quad.gif"), !quiet) << result.out.toStdString();
        EXPECT_EQ(result.out.contains("2 of 2  quad.png"), !quiet);
        EXPECT_TRUE(QFileInfo::exists(pdf));
    }
}

// A PNG cut short, and one whose text chunk fails its checksum: libpng speaks
// up about both, and none of it may reach the terminal unasked.
TEST_F(CliTest, LibraryMessagesStayOffTheTerminalUnlessVerbose) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Pdfinfo);
    const QString folder = Path("scans");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString good = CopyE2eFixture("quad.png", folder, "a-good.png");
    const QString broken = folder + "/b-broken.png";
    ASSERT_TRUE(WriteFile(broken, ReadFile(good).left(300)));
    const QString warned = folder + "/c-warned.png";
    QByteArray png = ReadFile(good);
    const QByteArray body("Comment\0damaged", 15);
    png.insert(33, QByteArray("\0\0\0\x0f", 4) + "tEXt" + body + QByteArray("\xde\xad\xbe\xef", 4));
    ASSERT_TRUE(WriteFile(warned, png));
    const QString skippedLine = "duzere-cli: skipped " + broken + ": not a supported image\n";

    const CliResult quiet = Run({"-q", "-o", pdf, folder});
    EXPECT_EQ(quiet.exitCode, 3);
    EXPECT_TRUE(quiet.out.isEmpty()) << quiet.out.toStdString();
    EXPECT_EQ(quiet.err, skippedLine);
    EXPECT_EQ(PageSizes(pdf).size(), 2u);
    // The warning about a page is kept in the log all the same.
    const QString warning = "[WRN] " + warned + ": qt.gui.imageio: libpng warning: tEXt: CRC error";
    EXPECT_TRUE(LogLines(pdf + ".log").contains(warning));

    const CliResult plain = Run({"-f", "-o", pdf, folder});
    EXPECT_EQ(plain.err, skippedLine);
    ExpectSummary(plain.out, 2, "1 file skipped");

    // The probe finds the cut PNG from its chunks alone, so libpng never reads
    // it; the warning comes from the page that is built.
    const CliResult verbose = Run({"-f", "-v", "-o", pdf, folder});
    EXPECT_FALSE(verbose.err.contains("Read Error")) << verbose.err.toStdString();
    EXPECT_TRUE(
        verbose.err.contains("duzere-cli: qt.gui.imageio: libpng warning: tEXt: CRC error\n"));
    EXPECT_TRUE(verbose.err.contains(skippedLine));
    ExpectSummary(verbose.out, 2, "1 file skipped");

    // Unprobed, the cut PNG reaches the build: its library error is a line of
    // the log too, before the line that skips it.
    const CliResult unprobed = Run({"-f", "-q", "--set", "Preprocessing=0", "-o", pdf, folder});
    EXPECT_EQ(unprobed.exitCode, 3);
    EXPECT_TRUE(unprobed.out.isEmpty());
    EXPECT_FALSE(unprobed.err.contains("libpng")) << unprobed.err.toStdString();
    const QStringList log = LogLines(pdf + ".log");
    const qsizetype at = log.indexOf("[WRN] " + broken + ": libpng error: Read Error");
    ASSERT_GE(at, 0) << log.join('\n').toStdString();
    EXPECT_EQ(log[at + 1], "[ERR] " + broken + " skipped, unsupported file type !");
    EXPECT_TRUE(log.contains(warning));
}

TEST_F(CliTest, ListSettingsShowsRangesDefaultsAndTheValuesInEffect) {
    const QString ini = Path("custom.ini");
    ASSERT_TRUE(WriteFile(ini, "[PDF creation]\r\nDocAuthor = Ann Example\r\nJpgQuality = 3\r\n"));
    const CliResult result = Run({"--settings", ini, "--set", "PaperFormat=1", "--set",
                                  "EnableSubFolders=7", "--list-settings"});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_TRUE(result.err.isEmpty());
    EXPECT_EQ(result.out.toStdString(), R"(KEY                    RANGE    DEFAULT  VALUE
[PDF creation]
JpgCompression         0..1     1        1
JpgQuality             1..10    8        3
ImageScaling           1..100   100      100
ResizeOnlyIfWider      0..9999  0        0
EnlargeToFit           0..1     0        0
PaperOrientation       1..2     1        1
PaperFormat            1..5     5        1
PdfStartup             1..4     1        1
KeepAspect             0..1     1        1
DisplayHeader          0..1     0        0
HeaderFontSize         8..12    10       10
HeaderDisplayWhat      1..2     1        1
HeaderDisplayWhere     1..2     1        1
HeaderDisplayAlign     1..3     1        1
DocAuthor              text     ""       "Ann Example"
DocTitle               text     ""       ""
SaveAuthor             0..1     0        0
SaveTitle              0..1     0        0
ApplyOrientation       0..1     1        1
TransparencyMode       1..3     3        3
Bookmarks              0..1     0        0
ColourProfiles         0..1     1        1
KeepSmallerJpeg        0..1     1        1
AllTiffPages           0..1     1        1
PageMargin             0..50    0        0
Ocr                    0..1     0        0
OcrLanguage            text     "eng"    "eng"
OcrAutoRotate          0..1     1        1
[Thumbnail]
ThumbLocked            0..1     1        1
ThumbSide              1..2     2        2
ThumbSize              1..3     2        2
ThumbColor             1..2     1        1
[General]
StayOnTop              0..1     0        0
RememberWinPos         0..1     0        0
ShowThumbs             0..1     0        0
X                      any      0        0
Y                      any      0        0
W                      600..    600      600
H                      400..    400      400
RememberLastDirectory  0..1     1        1
SaveSameDirAsFiles     0..1     0        0
LastDirectory          text     ""       ""
ClearBeforeDrop        0..1     0        0
ShowOptions            0..1     1        1
ShowFullPath           0..1     0        0
SortAfterDrop          0..1     1        1
OpenPdf                0..1     0        0
OpenDir                0..1     1        1
Confirmations          0..1     1        1
MemoryLoad             0..1     1        1
ShowSizeCondensed      0..1     1        1
SortIncludingPath      0..1     0        0
Preprocessing          0..1     1        1
DocTitleFromFileName   0..1     0        0
DeleteLogIfSuccessful  0..1     0        0
EnableSubFolders       0..1     0        1
JpgNoRecompression     0..1     0        0
NaturalSort            0..1     1        1
)");
    // A key that does not exist is still a usage error.
    EXPECT_EQ(Run({"--set", "Nope=1", "--list-settings"}).exitCode, 2);
}

TEST_F(CliTest, NaturalOrderSortsNumbersByTheirValue) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdfinfo, PdfTool::Pdftoppm, PdfTool::Mutool);
    // Paperless pages take their image's size, so the widths tell the order.
    const auto write = [&](const QString& name, int width) {
        QImage image(width, 10, QImage::Format_RGB32);
        image.fill(Qt::gray);
        QDir().mkpath(QFileInfo(Path(name)).absolutePath());
        ASSERT_TRUE(QImageWriter(Path(name)).write(image));
    };
    write("shots/day10/a1.png", 10);
    write("shots/day9/a10.png", 20);
    write("shots/day9/a9.png", 30);
    write("shots/day9/A09.png", 40);
    write(QString::fromUtf8("shots/day9/\u00e9t\u00e9 2.png"), 50);
    write(QString::fromUtf8("shots/day9/\u00e9t\u00e9 10.png"), 60);
    const struct {
        QStringList settings;
        std::vector<double> widths;
    } cases[] = {
        {{}, {10, 30, 40, 20, 50, 60}},
        {{"NaturalSort=0"}, {40, 10, 20, 30, 60, 50}},
        {{"SortIncludingPath=1"}, {30, 40, 20, 50, 60, 10}},
        {{"SortIncludingPath=1", "NaturalSort=0"}, {10, 40, 20, 30, 60, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings.join(' ').toStdString());
        QStringList arguments{"-f", "--set", "EnableSubFolders=1"};
        for (const QString& setting : c.settings) {
            arguments << "--set" << setting;
        }
        const CliResult result = Run(arguments + QStringList{"-o", pdf, Path("shots")});
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        std::vector<double> widths;
        for (const QSizeF& size : PageSizes(pdf)) {
            widths.push_back(size.width());
        }
        EXPECT_EQ(widths, c.widths);
    }
}

TEST_F(CliTest, EachNewSettingTakesEffectThroughSet) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdfinfo, PdfTool::Pdftoppm, PdfTool::Mutool);
    const QString folder = Path("in");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString sideways = CopyE2eFixture("orientation-6.jpg", folder);
    const QString logo =
        CopyE2eFixture("alpha.png", folder, QString::fromUtf8("Logo \u00e9t\u00e9.png"));
    const QString grey = CopyE2eFixture("grey.jpg", folder);
    const QString cmyk = CopyE2eFixture("cmyk.jpg", folder);
    const QRgb white = 0xffffffff, black = 0xff000000;
    const struct {
        QStringList settings;
        QSizeF sidewaysPage;
        QRgb transparentPart; // the logo's bottom-right quadrant on its page
        bool softMask;
        bool outline;
    } cases[] = {
        {{}, {200, 100}, white, true, false},
        {{"ApplyOrientation=0"}, {100, 200}, white, true, false},
        {{"TransparencyMode=1"}, {200, 100}, black, false, false},
        {{"TransparencyMode=2"}, {200, 100}, white, false, false},
        {{"Bookmarks=1"}, {200, 100}, white, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings.join(' ').toStdString());
        QStringList arguments{"-f", "--set", "JpgNoRecompression=1"};
        for (const QString& setting : c.settings) {
            arguments << "--set" << setting;
        }
        const CliResult result = Run(arguments + QStringList{"-o", pdf, folder});
        // Grey and CMYK JPEGs are no longer skipped: nothing is.
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        ASSERT_TRUE(PassesQpdfCheck(pdf));
        // In name order: cmyk.jpg, grey.jpg, Logo été.png, orientation-6.jpg.
        const std::vector<QSizeF> sizes = PageSizes(pdf);
        ASSERT_EQ(sizes.size(), 4u);
        EXPECT_EQ(sizes[3], c.sidewaysPage);
        const QByteArray bytes = ReadFile(pdf);
        const std::vector<PdfImageObject> images = ImageObjects(bytes);
        EXPECT_TRUE(images[0].data == ReadFile(cmyk));
        EXPECT_TRUE(images[1].data == ReadFile(grey));
        EXPECT_TRUE(images.back().data == ReadFile(sideways));
        EXPECT_EQ(bytes.contains("/SMask "), c.softMask);
        const QImage logoPage = RenderPageUnsmoothed(pdf, 3);
        EXPECT_LE(ColourDistance(logoPage.pixel(150, 75), c.transparentPart), 4);
        EXPECT_TRUE(ShowsQuadAt(RenderPage(pdf, 4), QRectF(QPointF(0, 0), c.sidewaysPage), 40) ==
                    (c.sidewaysPage.width() == 200));

        const QJsonArray outlines = Outlines(pdf);
        ASSERT_EQ(outlines.size(), c.outline ? 4 : 0);
        if (c.outline) {
            EXPECT_EQ(outlines[2].toObject().value("title").toString(),
                      QString::fromUtf8("Logo \u00e9t\u00e9.png"));
            EXPECT_EQ(outlines[3].toObject().value("destpageposfrom1").toInt(), 4);
        }
    }
}

// Runs that leave every setting of the newer features at the value that
// reproduces the earlier program give the very files that program wrote: the
// files in tests/data/e2e/golden were written by duzere-cli before it had those
// settings, with the run-dependent parts made fixed as below.
class CliGoldenTest : public CliTest {
  protected:
    // The files a run leaves with what differs from run to run made fixed:
    // the creation date's digits, the times of the log and the folder.
    static QByteArray Normalised(QByteArray bytes, const QString& folder) {
        static const QRegularExpression date(QStringLiteral(R"(/CreationDate \(D:([^)]*)\))"));
        const QRegularExpressionMatch m = date.match(QString::fromLatin1(bytes));
        if (m.hasMatch()) {
            bytes.replace(m.capturedStart(1), m.capturedLength(1),
                          QByteArray(m.capturedLength(1), '0'));
        }
        QList<QByteArray> lines = bytes.split('\n');
        for (QByteArray& line : lines) {
            for (const char* label : {"Start time ", "End time ", "Elapsed time ", "Speed "}) {
                if (line.startsWith(label)) {
                    line = QByteArray(label) + "(run dependent)\r";
                }
            }
        }
        return lines.join('\n').replace(folder.toUtf8(), "TEST");
    }
};

TEST_F(CliGoldenTest, SettingsAtTheirOldValuesReproduceTheEarlierFiles) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdfinfo, PdfTool::Pdftoppm, PdfTool::Mutool);
    // The numbers, the dates and the time zone of the files must not depend
    // on the machine.
    environmentOverrides.insert("LC_ALL", "C");
    environmentOverrides.insert("TZ", "UTC");
    const QString folder = Path("album");
    ASSERT_TRUE(QDir().mkpath(folder));
    const struct {
        const char* fixture;
        const char* name;
    } files[] = {
        {"quad.png", "img2.png"},
        {"quad.jpg", "img10.jpg"},
        {"orientation-6.jpg", "IMG_02.jpg"},
        {"orientation-3.jpg", "photo-3.jpg"},
        {"alpha.png", "alpha.png"},
        {"alpha-palette.png", "alpha-palette.png"},
        {"alpha.gif", "alpha.gif"},
        {"quad.bmp", "quad.bmp"},
        {"quad.tif", "quad.tif"},
        {"wide.png", "wide.png"},
        {"quad.gif", "Ärger 7.gif"},
    };
    for (const auto& file : files) {
        ASSERT_FALSE(CopyE2eFixture(file.fixture, folder, QString::fromUtf8(file.name)).isEmpty());
    }
    const QStringList oldValues = {"ApplyOrientation=0", "NaturalSort=0",    "TransparencyMode=1",
                                   "Bookmarks=0",        "ColourProfiles=0", "KeepSmallerJpeg=0",
                                   "AllTiffPages=0",     "PageMargin=0",     "Ocr=0"};
    const struct {
        const char* name;
        QStringList settings;
    } runs[] = {
        {"paper",
         {"JpgNoRecompression=1", "PaperFormat=1", "DisplayHeader=1", "HeaderDisplayWhere=2",
          "PdfStartup=2"}},
        {"paperless", {"JpgCompression=0", "ImageScaling=50", "SortIncludingPath=1"}},
        // Settings the earlier program had already, after the old values:
        // JPEGs re-encoded, alpha kept as a soft mask or composed on white.
        {"reencoded", {"TransparencyMode=3"}},
        {"white", {"JpgCompression=0", "TransparencyMode=2"}},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        QStringList arguments{"-f"};
        for (const QString& setting : oldValues + run.settings) {
            arguments << "--set" << setting;
        }
        const QString output = Path(QStringLiteral("%1.pdf").arg(run.name));
        const CliResult result = Run(arguments + QStringList{"-o", output, folder});
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        ASSERT_TRUE(PassesQpdfCheck(output));
        const QString golden = E2eFixture(QStringLiteral("golden/%1.pdf").arg(run.name));
        // DUZERE_UPDATE_GOLDEN=1 writes the files anew, after a change meant to alter them.
        if (qEnvironmentVariableIsSet("DUZERE_UPDATE_GOLDEN")) {
            ASSERT_TRUE(WriteFile(golden, Normalised(ReadFile(output), m_dir.path())));
            ASSERT_TRUE(
                WriteFile(golden + ".log", Normalised(ReadFile(output + ".log"), m_dir.path())));
        }
        // Compared as a whole, but not printed: a PDF is no text to show.
        EXPECT_TRUE(Normalised(ReadFile(output), m_dir.path()) == ReadFile(golden));
        EXPECT_EQ(QString::fromUtf8(Normalised(ReadFile(output + ".log"), m_dir.path())),
                  QString::fromUtf8(ReadFile(golden + ".log")));
    }
}

// Makes an image file with ImageMagick; false when it could not.
bool MakeImage(const QStringList& arguments) {
    QProcess convert;
    convert.start(QStringLiteral("/usr/bin/convert-im6.q16"), arguments);
    return convert.waitForFinished(60000) && convert.exitStatus() == QProcess::NormalExit &&
           convert.exitCode() == 0;
}

// A JPEG whose data re-encoded at its own size and turn is larger than the
// file goes in as it is stored, and its log line says so; one that shrinks,
// one scaled and one turned are re-encoded whatever their sizes. One thread
// and several make the same file.
TEST_F(CliGoldenTest, KeepSmallerJpegStoresAJpegThatWouldOnlyGrow) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf);
    const QString folder = Path("photos");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Saved at quality 65, a photo grows at quality 90; saved at 100, it shrinks.
    const QString low = folder + "/a-low.jpg";
    const QString high = folder + "/b-high.jpg";
    ASSERT_TRUE(
        MakeImage({"-seed", "7", "-size", "160x120", "plasma:fractal", "-quality", "65", low}));
    ASSERT_TRUE(
        MakeImage({"-seed", "8", "-size", "160x120", "plasma:fractal", "-quality", "100", high}));
    // Its re-encode is larger too (as the first case shows), but it is turned.
    const QString turned = CopyE2eFixture("orientation-6.jpg", folder, "c-turned.jpg");
    const QString note = QStringLiteral(" - kept as stored, smaller than re-encoded");
    const struct {
        QStringList settings;
        std::vector<bool> kept; // a-low, b-high, c-turned
    } cases[] = {
        {{"ApplyOrientation=0"}, {true, false, true}},
        {{}, {true, false, false}},
        {{"ImageScaling=50"}, {false, false, false}},
        {{"KeepSmallerJpeg=0", "ApplyOrientation=0"}, {false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings.join(' ').toStdString());
        QByteArray firstPdf;
        for (const char* jobs : {"1", "4"}) {
            SCOPED_TRACE(jobs);
            QStringList arguments{"-f", "-j", jobs};
            for (const QString& setting : c.settings) {
                arguments << "--set" << setting;
            }
            const CliResult result = Run(arguments + QStringList{"-o", pdf, folder});
            ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
            ASSERT_TRUE(PassesQpdfCheck(pdf));
            const QByteArray bytes = Normalised(ReadFile(pdf), m_dir.path());
            if (firstPdf.isEmpty()) {
                firstPdf = bytes;
            } else {
                EXPECT_TRUE(bytes == firstPdf) << "not the bytes of one thread";
            }
        }
        const std::vector<PdfImageObject> images = ImageObjects(ReadFile(pdf));
        const QStringList lines = ItemLines(LogLines(pdf + ".log"));
        ASSERT_EQ(images.size(), 3u);
        ASSERT_EQ(lines.size(), 3);
        const QString files[] = {low, high, turned};
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(files[i].toStdString());
            const QByteArray file = ReadFile(files[i]);
            EXPECT_EQ(images[i].data == file, c.kept[i]);
            EXPECT_EQ(images[i].filter, "DCTDecode");
            EXPECT_EQ(lines[int(i)].endsWith(note), c.kept[i]) << lines[int(i)].toStdString();
            if (c.kept[i]) {
                EXPECT_TRUE(lines[int(i)].contains(" (100 %)")) << lines[int(i)].toStdString();
            }
        }
        if (c.settings.contains("KeepSmallerJpeg=0")) {
            // What the setting decides on: one re-encode larger, one smaller.
            EXPECT_GT(images[0].data.size(), QFileInfo(low).size());
            EXPECT_LT(images[1].data.size(), QFileInfo(high).size());
        }
    }
    // A JPEG kept makes the page the pass-through makes, byte for byte.
    QByteArray passedThrough;
    for (const char* setting : {"JpgNoRecompression=1", "KeepSmallerJpeg=1"}) {
        const CliResult result = Run({"-f", "--set", setting, "-o", pdf, low});
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        const QByteArray bytes = Normalised(ReadFile(pdf), m_dir.path());
        EXPECT_TRUE(passedThrough.isEmpty() || bytes == passedThrough) << setting;
        passedThrough = bytes;
    }
}

// A grey PNG with alpha, 8 or 16 bits, or grey with a transparent grey level,
// goes in as one grey component in every transparency mode, with a soft mask
// where the mode keeps the alpha, and looks as the mode composes it.
TEST_F(CliTest, GreyPngWithAlphaStaysGreyInEveryTransparencyMode) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdftoppm);
    const QString folder = Path("grey");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Grey rising to the right, alpha falling to the bottom, clear at the bottom row.
    const QStringList greyAndAlpha = {"-size",
                                      "48x64",
                                      "gradient:black-white",
                                      "-rotate",
                                      "90",
                                      "(",
                                      "-size",
                                      "64x48",
                                      "gradient:white-black",
                                      ")",
                                      "-alpha",
                                      "off",
                                      "-compose",
                                      "copy_opacity",
                                      "-composite",
                                      "-define",
                                      "png:color-type=4"};
    const QString grey8 = folder + "/a-grey8.png";
    const QString grey16 = folder + "/b-grey16.png";
    const QString greyTrns = folder + "/c-grey-trns.png";
    ASSERT_TRUE(MakeImage(greyAndAlpha + QStringList{"-depth", "8", grey8}));
    ASSERT_TRUE(MakeImage(greyAndAlpha + QStringList{"-define", "png:bit-depth=16", grey16}));
    ASSERT_TRUE(MakeImage({"-size", "40x30", "xc:gray40", "-fill", "white", "-draw",
                           "rectangle 5,5 20,20", "-transparent", "white", "-define",
                           "png:color-type=0", "-depth", "8", greyTrns}));
    const QString files[] = {grey8, grey16, greyTrns};
    for (const QString& file : files) {
        const QByteArray header = ReadFile(file).left(26);
        ASSERT_EQ(header.size(), 26);
        ASSERT_EQ(int(uchar(header[25])), file == greyTrns ? 0 : 4) << file.toStdString();
        ASSERT_EQ(int(uchar(header[24])), file == grey16 ? 16 : 8) << file.toStdString();
    }
    for (const int mode : {1, 2, 3}) {
        for (const int jpeg : {0, 1}) {
            SCOPED_TRACE("TransparencyMode=" + std::to_string(mode) +
                         " JpgCompression=" + std::to_string(jpeg));
            const CliResult result =
                Run({"-f", "--set", QStringLiteral("TransparencyMode=%1").arg(mode), "--set",
                     QStringLiteral("JpgCompression=%1").arg(jpeg), "-o", pdf, folder});
            ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
            ASSERT_TRUE(PassesQpdfCheck(pdf));
            // The pictures and, where kept, their soft masks.
            const QByteArray bytes = ReadFile(pdf);
            const std::vector<PdfImageObject> images = ImageObjects(bytes);
            EXPECT_EQ(images.size(), mode == 3 ? 6u : 3u);
            for (const PdfImageObject& image : images) {
                EXPECT_TRUE(image.dictionary.contains("/ColorSpace /DeviceGray"))
                    << image.dictionary.toStdString();
            }
            EXPECT_EQ(int(bytes.count("/SMask ")), mode == 3 ? 3 : 0);
            for (int page = 0; page < 3; ++page) {
                SCOPED_TRACE(files[page].toStdString());
                const QImage source = QImage(files[page]).convertToFormat(QImage::Format_ARGB32);
                const QImage shown = RenderPageUnsmoothed(pdf, page + 1);
                ASSERT_EQ(shown.size(), source.size());
                int worst = 0;
                for (int y = 0; y < source.height(); ++y) {
                    for (int x = 0; x < source.width(); ++x) {
                        const QRgb pixel = source.pixel(x, y);
                        const int alpha = qAlpha(pixel);
                        // Black shows under the black mode, the white page under the others.
                        const int paper = mode == 1 ? 0 : 255 - alpha;
                        const int level = (qRed(pixel) * alpha + 127) / 255 + paper;
                        worst = std::max(
                            worst, ColourDistance(shown.pixel(x, y), qRgb(level, level, level)));
                    }
                }
                // JPEG rings a little at the square's sharp edges.
                EXPECT_LE(worst, jpeg ? 16 : 2);
            }
        }
    }
    // Scaled, the pixels stay grey too.
    for (const char* mode : {"TransparencyMode=1", "TransparencyMode=3"}) {
        SCOPED_TRACE(mode);
        const CliResult result =
            Run({"-f", "--set", mode, "--set", "ImageScaling=50", "-o", pdf, folder});
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        for (const PdfImageObject& image : ImageObjects(ReadFile(pdf))) {
            EXPECT_TRUE(image.dictionary.contains("/ColorSpace /DeviceGray"))
                << image.dictionary.toStdString();
        }
    }
}

} // namespace

namespace {

// Runs the program through a shell, for limits set by prlimit or setpriv and
// for arguments that are bytes rather than text. `command` may use $CLI.
CliResult RunShell(const QString& folder, QProcessEnvironment environment, const QString& command,
                   int timeoutMs = 120000) {
    QProcess process;
    environment.insert("CLI", DUZERE_CLI);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    // In a process group of its own, so that a program that hangs ends with
    // the shell that started it.
    process.setChildProcessModifier([] { setpgid(0, 0); });
    process.start("/bin/sh", {"-c", command});
    CliResult result;
    if (!process.waitForFinished(timeoutMs)) {
        ADD_FAILURE() << "still running after " << timeoutMs / 1000
                      << " s: " << command.toStdString();
        ::kill(-pid_t(process.processId()), SIGKILL);
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    ExpectNoSanitizerReportIn(result.err);
    return result;
}

// A one-colour PNG of any size, made without holding its pixels.
QString LargePng(const QString& path, int width, int height) {
    QProcess::execute(MAKE_LARGE_PNG, {QString::number(width), QString::number(height), path});
    return path;
}

bool CanRunUnprivileged() {
    QProcess process;
    process.start("setpriv",
                  {"--reuid=65534", "--regid=65534", "--clear-groups", DUZERE_CLI, "--version"});
    return process.waitForFinished() && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

} // namespace

TEST_F(CliTest, PagesTooLargeForJpegAreStoredLosslessly) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdfinfo, PdfTool::Pdftoppm, PdfTool::Pdftotext,
                           PdfTool::Mutool);
    const QString line = LargePng(Path("line.png"), 100000, 1);
    const QString tall = LargePng(Path("tall.png"), 2, 70000);
    for (const char* probing : {"Preprocessing=1", "Preprocessing=0"}) {
        SCOPED_TRACE(probing);
        const CliResult result = Run({"-f", "--set", probing, "-o", pdf, line, tall});
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        ASSERT_TRUE(PassesQpdfCheck(pdf));
        const std::vector<PdfImageObject> images = ImageObjects(ReadFile(pdf));
        ASSERT_EQ(images.size(), 2u);
        EXPECT_EQ(images[0].filter, "FlateDecode");
        EXPECT_EQ(images[1].filter, "FlateDecode");
        const QStringList items = ItemLines(LogLines(pdf + ".log"));
        ASSERT_EQ(items.size(), 2);
        for (const QString& item : items) {
            EXPECT_TRUE(item.startsWith("[OK] Page ")) << item.toStdString();
            EXPECT_TRUE(item.endsWith(" %) - stored as PNG, too large for JPG"))
                << item.toStdString();
        }
    }
}

TEST_F(CliTest, AnUnprobedBuildSkipsFilesItCannotDecodeAndGoesOn) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdfinfo, PdfTool::Pdftoppm, PdfTool::Pdftotext,
                           PdfTool::Mutool);
    const QString huge = Path("huge.png");
    QProcess::execute(MAKE_LARGE_PNG, {"--claim", "100000", "100000", huge});
    QByteArray bmp = ReadFile(E2eFixture("quad.bmp"));
    bmp.replace(22, 4, QByteArray("\x00\x00\x00\x80", 4)); // a height of INT_MIN
    const QString lowest = Path("lowest.bmp");
    ASSERT_TRUE(WriteFile(lowest, bmp));
    const QString junk = Path("junk.gif");
    ASSERT_TRUE(WriteFile(junk, QByteArray("GIF89a\xff\xff\xff\xffjunk", 14)));
    const QString image = E2eFixture("quad.png");

    const CliResult result =
        Run({"--set", "Preprocessing=0", "-o", pdf, huge, lowest, junk, image});
    EXPECT_EQ(result.exitCode, 3) << result.err.toStdString();
    EXPECT_FALSE(result.err.contains("Out of memory")) << result.err.toStdString();
    EXPECT_EQ(PageSizes(pdf).size(), 1u);
    const QStringList log = LogLines(pdf + ".log");
    EXPECT_TRUE(log.contains("[ERR] " + huge + " skipped, image too large !"));
    EXPECT_TRUE(log.contains("[ERR] " + lowest + " skipped, unsupported file type !"));
    EXPECT_TRUE(log.contains("[ERR] " + junk + " skipped, unsupported file type !"));
    EXPECT_TRUE(HasSummary(log, 1, 3, 0));
}

TEST_F(CliTest, LargeImagesFitTightMemoryWithoutWaitingOnThreadsThatNeverRun) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdfinfo, PdfTool::Pdftoppm, PdfTool::Pdftotext,
                           PdfTool::Mutool);
#ifdef DUZERE_SANITIZED
    GTEST_SKIP() << "an address-space limit leaves no room for the sanitizers";
#endif
    // 196 megapixels in 1.5 GB of address space: Qt's own conversion wants
    // threads that cannot be started there, and waits for them forever.
    // (The hostile suite probes it too, and four of 100 megapixels at once.)
    LargePng(Path("big.png"), 14000, 14000);
    const CliResult big =
        RunShell(m_dir.path(), Environment(),
                 "prlimit --as=1500000000 \"$CLI\" --set Preprocessing=0 -o out.pdf big.png");
    EXPECT_EQ(big.exitCode, 0) << big.err.toStdString();
    EXPECT_EQ(PageSizes(pdf).size(), 1u);

    // No thread can start where each would take all the address space.
    const CliResult threadless =
        RunShell(m_dir.path(), Environment(),
                 QStringLiteral("prlimit --as=4000000000 --stack=3990000000 \"$CLI\" -f -o out.pdf "
                                "'%1' '%2'")
                     .arg(E2eFixture("quad.png"), E2eFixture("quad.jpg")));
    EXPECT_EQ(threadless.exitCode, 0) << threadless.err.toStdString();
    EXPECT_EQ(PageSizes(pdf).size(), 2u);
}

TEST_F(CliTest, MemoryThatCannotBeHadIsReportedAsSuch) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdfinfo, PdfTool::Pdftoppm, PdfTool::Pdftotext,
                           PdfTool::Mutool);
#ifdef DUZERE_SANITIZED
    GTEST_SKIP() << "an address-space limit leaves no room for the sanitizers";
#endif
    LargePng(Path("big.png"), 14000, 14000);
    const QString command = QStringLiteral(
        "prlimit --as=800000000 \"$CLI\" -f --set Preprocessing=%1 -o out.pdf big.png '%2'");
    // In the build, a real lack of memory ends the run with its error.
    const CliResult unprobed =
        RunShell(m_dir.path(), Environment(), command.arg(0).arg(E2eFixture("quad.png")));
    EXPECT_EQ(unprobed.exitCode, 1);
    EXPECT_TRUE(unprobed.err.contains("Out of memory inside a GDI+ function."))
        << unprobed.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(pdf));
    // At the drop, the file is named as one that could not be opened.
    const CliResult probed =
        RunShell(m_dir.path(), Environment(), command.arg(1).arg(E2eFixture("quad.png")));
    EXPECT_EQ(probed.exitCode, 3);
    EXPECT_TRUE(probed.err.contains(Path("big.png") + ": not enough memory to open it\n"))
        << probed.err.toStdString();
    EXPECT_EQ(PageSizes(pdf).size(), 1u);
}

TEST_F(CliTest, AFifoIsSkippedByNameWithoutWaitingForAWriter) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdfinfo, PdfTool::Pdftoppm, PdfTool::Pdftotext,
                           PdfTool::Mutool);
    const QString fifo = Path("pipe.png");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const CliResult probed = Run({"-o", pdf, fifo, E2eFixture("quad.png")});
    EXPECT_EQ(probed.exitCode, 3);
    EXPECT_TRUE(probed.err.contains(fifo + ": not a regular file\n")) << probed.err.toStdString();
    const CliResult unprobed =
        Run({"-f", "--set", "Preprocessing=0", "-o", pdf, fifo, E2eFixture("quad.png")});
    EXPECT_EQ(unprobed.exitCode, 3);
    EXPECT_TRUE(
        LogLines(pdf + ".log").contains("[ERR] " + fifo + " skipped, unsupported file type !"));
    EXPECT_EQ(PageSizes(pdf).size(), 1u);
}

TEST_F(CliTest, TheFirstInterruptEndsEvenALongPageAtOnce) {
    ASSERT_TRUE(WriteFile(pdf, "an older file"));
    LargePng(Path("big.png"), 14000, 14000);
    QProcess process;
    Start(process, {"-f", "--set", "Preprocessing=0", "-o", pdf, Path("big.png")});
    QElapsedTimer timer;
    timer.start();
    while (!QFileInfo::exists(pdf + ".log") && process.state() == QProcess::Running &&
           timer.elapsed() < 30000) {
        QThread::msleep(2);
    }
    ASSERT_EQ(process.state(), QProcess::Running);
    ASSERT_EQ(::kill(pid_t(process.processId()), SIGINT), 0);
    const CliResult result = Finish(process);
    EXPECT_EQ(result.exitCode, 130);
    EXPECT_EQ(ReadFile(pdf), "an older file");
    // The page in hand, seconds of work, was not waited for.
    EXPECT_TRUE(ItemLines(LogLines(pdf + ".log")).isEmpty());
}

TEST_F(CliTest, UnreadableSettingsAndFoldersAreNamed) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdfinfo, PdfTool::Pdftoppm, PdfTool::Pdftotext,
                           PdfTool::Mutool);
    if (QStandardPaths::findExecutable("setpriv").isEmpty() || getuid() != 0 ||
        !CanRunUnprivileged()) {
        GTEST_SKIP() << "needs root and setpriv to run as an unprivileged user";
    }
    // The unprivileged user reads the folder and writes the PDF into it.
    ASSERT_EQ(chmod(QFile::encodeName(m_dir.path()).constData(), 0777), 0);
    const QString ini = Path("locked.ini");
    ASSERT_TRUE(WriteFile(ini, "[PDF creation]\r\nPaperFormat = 2\r\n"));
    ASSERT_EQ(chmod(QFile::encodeName(ini).constData(), 0), 0);
    QDir().mkpath(Path("album/locked"));
    ASSERT_TRUE(QFile::copy(E2eFixture("quad.png"), Path("album/a.png")));
    ASSERT_TRUE(QFile::copy(E2eFixture("quad.png"), Path("album/locked/b.png")));
    for (const char* folder : {"album", "home"}) {
        chmod(QFile::encodeName(Path(folder)).constData(), 0777);
    }
    ASSERT_EQ(chmod(QFile::encodeName(Path("album/locked")).constData(), 0), 0);
    chmod(QFile::encodeName(Path("album/a.png")).constData(), 0644);

    const QString asNobody =
        QStringLiteral("setpriv --reuid=65534 --regid=65534 --clear-groups \"$CLI\" -f ");
    const CliResult settings = RunShell(m_dir.path(), Environment(),
                                        asNobody + "--settings locked.ini -o out.pdf album/a.png");
    EXPECT_EQ(settings.exitCode, 2);
    EXPECT_TRUE(
        settings.err.contains("cannot read the settings file locked.ini: Permission denied"))
        << settings.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(pdf));

    const CliResult folder = RunShell(m_dir.path(), Environment(),
                                      asNobody + "--set EnableSubFolders=1 -o out.pdf album");
    EXPECT_EQ(folder.exitCode, 3) << folder.err.toStdString();
    EXPECT_TRUE(
        folder.err.contains(Path("album/locked") + ": folder cannot be read: Permission denied\n"))
        << folder.err.toStdString();
    EXPECT_EQ(PageSizes(pdf).size(), 1u);
    chmod(QFile::encodeName(Path("album/locked")).constData(), 0755);
}

TEST_F(CliTest, NamesAreBytesOfUtf8WithOnlySlashesBetweenFolders) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdfinfo, PdfTool::Pdftoppm, PdfTool::Pdftotext,
                           PdfTool::Mutool);
    // An output name that is no UTF-8 would be written under another name.
    const CliResult output =
        RunShell(m_dir.path(), Environment(),
                 QStringLiteral("\"$CLI\" -o \"$(printf 'bad\\377.pdf')\" '%1'")
                     .arg(E2eFixture("quad.png")));
    EXPECT_EQ(output.exitCode, 2);
    EXPECT_TRUE(output.err.contains("is not valid UTF-8")) << output.err.toStdString();
    const QStringList written = QDir(m_dir.path()).entryList(QDir::Files);
    EXPECT_TRUE(written.isEmpty()) << written.join(' ').toStdString();

    // An input of such a name is named as such, not as an unsupported file.
    const CliResult input =
        RunShell(m_dir.path(), Environment(),
                 QStringLiteral("cp '%1' \"$(printf 'in\\376.jpg')\" && \"$CLI\" -o out.pdf "
                                "\"$(printf 'in\\376.jpg')\" '%2'")
                     .arg(E2eFixture("quad.jpg"), E2eFixture("quad.png")));
    EXPECT_EQ(input.exitCode, 3);
    EXPECT_TRUE(input.err.contains("skipped, name is not valid UTF-8")) << input.err.toStdString();
    EXPECT_FALSE(input.err.contains("format not supported"));
    // Qt cannot name the file to remove it with its folder.
    RunShell(m_dir.path(), Environment(), "rm \"$(printf 'in\\376.jpg')\" out.pdf out.pdf.log");

    // A backslash is part of a file name here; the header shows the whole name.
    const QString slashed = CopyE2eFixture("quad.png", m_dir.path(), "back\\slash.png");
    const CliResult header = Run({"-f", "--set", "DisplayHeader=1", "--set", "PaperFormat=1",
                                  "--set", "HeaderDisplayWhat=1", "-o", pdf, slashed});
    EXPECT_EQ(header.exitCode, 0) << header.err.toStdString();
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains("back\\slash.png")) << text.toStdString();
}

namespace {

// Photos in ProPhoto RGB (their sRGB colours some 20 levels from the
// numbers they store), made by Pillow, and Pillow's conversion of each to
// sRGB as PPM beside it ("NAME.srgb.ppm"); a JPEG whose profile lacks a part.
constexpr char kWideGamutPhotos[] = R"(
import io, sys
from PIL import Image, ImageCms
folder = sys.argv[1]
romm = open("/usr/share/color/icc/ghostscript/rommrgb.icc", "rb").read()
image = Image.new("RGB", (64, 48))
# Colours that sRGB holds too, which every reader converts alike.
image.putdata([(90 + x, 130 - y, 100 + (x + y) // 2) for y in range(48) for x in range(64)])
for name, options in (("wide.jpg", {"quality": 95}), ("wide.png", {})):
    image.save(f"{folder}/{name}", icc_profile=romm, **options)
    stored = Image.open(f"{folder}/{name}").convert("RGB")
    srgb = ImageCms.profileToProfile(stored, ImageCms.ImageCmsProfile(io.BytesIO(romm)),
                                     ImageCms.createProfile("sRGB"))
    srgb.save(f"{folder}/{name}.srgb.ppm")
data = open(f"{folder}/wide.jpg", "rb").read()
part = b"ICC_PROFILE\0\x01\x01"
broken = data.replace(part, b"ICC_PROFILE\0\x01\x02")
open(f"{folder}/broken.jpg", "wb").write(broken)
)";

} // namespace

TEST_F(CliTest, WideGamutPhotosKeepTheirColours) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdftoppm);
    const QString folder = Path("in");
    ASSERT_TRUE(QDir().mkpath(folder));
    QProcess python;
    python.start("/usr/bin/python3", {"-c", kWideGamutPhotos, folder});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QString jpeg = folder + "/wide.jpg";
    const QString png = folder + "/wide.png";
    const struct {
        const char* name;
        QStringList settings;
    } modes[] = {
        {"passed through", {"JpgNoRecompression=1"}},
        {"lossless", {"JpgCompression=0"}},
    };
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.name);
        QStringList arguments{"-f", "--set", "SortAfterDrop=0"};
        for (const QString& setting : mode.settings) {
            arguments << "--set" << setting;
        }
        const CliResult result = Run(arguments + QStringList{"-o", pdf, jpeg, png});
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        ASSERT_TRUE(PassesQpdfCheck(pdf));
        const QByteArray bytes = ReadFile(pdf);
        // One profile, which both pages' colour spaces name.
        EXPECT_EQ(bytes.count("/ICCBased "), 2);
        EXPECT_EQ(bytes.count("/Alternate /DeviceRGB"), 1);
        if (mode.settings.contains("JpgNoRecompression=1")) {
            EXPECT_TRUE(ImageObjects(bytes).front().data == ReadFile(jpeg));
        }
        for (int page = 1; page <= 2; ++page) {
            const QString source = page == 1 ? jpeg : png;
            const QImage expected(source + ".srgb.ppm");
            // By pdftoppm, which converts colours by their profiles.
            const QImage rendered = RenderPage(pdf, page);
            EXPECT_LE(MeanDifference(rendered, expected), 3.0) << source.toStdString();
        }
    }
    // Without the setting, the colours are taken as sRGB, as they always were:
    // far from what the photo holds.
    const CliResult off =
        Run({"-f", "--set", "ColourProfiles=0", "--set", "JpgNoRecompression=1", "-o", pdf, jpeg});
    ASSERT_EQ(off.exitCode, 0) << off.err.toStdString();
    EXPECT_FALSE(ReadFile(pdf).contains("/ICCBased"));
    EXPECT_GT(MeanDifference(RenderPage(pdf, 1), QImage(jpeg + ".srgb.ppm")), 10.0);
}

TEST_F(CliTest, ABrokenProfileIsLeftOutWithAWarningNamingTheFile) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf);
    const QString folder = Path("in");
    ASSERT_TRUE(QDir().mkpath(folder));
    QProcess python;
    python.start("/usr/bin/python3", {"-c", kWideGamutPhotos, folder});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QString broken = folder + "/broken.jpg";
    for (const char* mode : {"JpgNoRecompression=1", "JpgNoRecompression=0"}) {
        SCOPED_TRACE(mode);
        const CliResult result = Run({"-f", "--set", mode, "-o", pdf, broken});
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        ASSERT_TRUE(PassesQpdfCheck(pdf));
        EXPECT_FALSE(ReadFile(pdf).contains("/ICCBased"));
        const QStringList warnings = LogLines(pdf + ".log").filter("[WRN]");
        EXPECT_EQ(warnings, QStringList{"[WRN] " + broken +
                                        ": the colour profile is left out: its parts are "
                                        "missing or repeated"});
    }
}

namespace {

// The white pixels from `from` in steps of `step` up to the first one that is
// not.
int WhiteRun(const QImage& page, QPoint from, QPoint step) {
    int run = 0;
    for (QPoint at = from;
         page.rect().contains(at) && ColourDistance(page.pixel(at), 0xffffffff) <= 8; at += step) {
        ++run;
    }
    return run;
}

} // namespace

// On A4 landscape a wide photo fills the width and a tall one the height
// inside a 20 mm margin, 56.7 points at 72 dots per inch; without a margin
// they touch the paper's edges.
TEST_F(CliTest, PageMarginKeepsWhitePaperAroundTheImage) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdftoppm);
    const QString folder = Path("photos");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(MakeImage({"-size", "1500x500", "xc:#c03020", folder + "/a-wide.png"}));
    ASSERT_TRUE(MakeImage({"-size", "500x1500", "xc:#2040c0", folder + "/b-tall.png"}));
    for (const int margin : {0, 20}) {
        SCOPED_TRACE(margin);
        const CliResult result =
            Run({"-f", "--set", "PaperFormat=1", "--set", "PaperOrientation=2", "--set",
                 "JpgCompression=0", "--set", QStringLiteral("PageMargin=%1").arg(margin), "-o",
                 pdf, folder});
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        ASSERT_TRUE(PassesQpdfCheck(pdf));
        const QImage wide = RenderPage(pdf, 1);
        const QImage tall = RenderPage(pdf, 2);
        ASSERT_EQ(wide.size(), QSize(842, 596));
        ASSERT_EQ(tall.size(), QSize(842, 596));
        const int middleRow = wide.height() / 2;
        const int middleColumn = tall.width() / 2;
        const int sides[] = {
            WhiteRun(wide, {0, middleRow}, {1, 0}),
            WhiteRun(wide, {wide.width() - 1, middleRow}, {-1, 0}),
            WhiteRun(tall, {middleColumn, 0}, {0, 1}),
            WhiteRun(tall, {middleColumn, tall.height() - 1}, {0, -1}),
        };
        for (const int white : sides) {
            // The image is placed on whole points, and its far edge pixel may
            // be drawn partly.
            if (margin == 0) {
                EXPECT_LE(white, 1);
            } else {
                EXPECT_NEAR(white, 56.7, 2);
            }
        }
        // The photos themselves are there, edge to edge of the margins.
        EXPECT_LE(ColourDistance(wide.pixel(60, middleRow), qRgb(0xc0, 0x30, 0x20)), 8);
        EXPECT_LE(ColourDistance(tall.pixel(middleColumn, 60), qRgb(0x20, 0x40, 0xc0)), 8);
        const QByteArray log = ReadFile(pdf + ".log");
        EXPECT_EQ(log.contains("Page margin = 20 mm"), margin == 20) << log.toStdString();
    }
}
// Searchable PDFs: the text recognised in each page lies over it, invisible.
class CliOcrTest : public CliGoldenTest {
  protected:
    // Three lines of 64 pt DejaVu Sans on white, 1600 x 900, as a JPEG;
    // `only` draws that word alone where the full text has it.
    QString WriteTextPhoto(const QString& name, const QString& only = {},
                           const QStringList& extra = {}) const {
        const struct {
            int x, y;
            const char* word;
        } words[] = {
            {100, 200, "The"},     {260, 200, "quick"},  {470, 200, "brown"}, {700, 200, "fox"},
            {100, 450, "Invoice"}, {400, 450, "number"}, {700, 450, "4711"},  {100, 700, "jumps"},
            {340, 700, "over"},    {510, 700, "the"},    {650, 700, "lazy"},  {820, 700, "dog"},
        };
        QStringList arguments{"-size",      "1600x900", "xc:white", "-font", "DejaVu-Sans",
                              "-pointsize", "64",       "-fill",    "black"};
        for (const auto& word : words) {
            if (only.isEmpty() || only == QLatin1String(word.word)) {
                arguments << "-draw"
                          << QStringLiteral("text %1,%2 '%3'")
                                 .arg(word.x)
                                 .arg(word.y)
                                 .arg(QLatin1String(word.word));
            }
        }
        arguments << extra << "-quality"
                  << "90" << Path(name);
        EXPECT_EQ(QProcess::execute("/usr/bin/convert-im6.q16", arguments), 0);
        return Path(name);
    }

    static QString Words(const QString& text) { return text.simplified(); }

    static QByteArray PdfToText(const QString& pdf, bool boxes = false) {
        std::vector<std::string> arguments{"-enc", "UTF-8"};
        if (boxes) {
            arguments.push_back("-bbox");
        }
        arguments.push_back(pdf.toStdString());
        arguments.push_back("-");
        const ToolRun run = RunPdfTool(PdfTool::Pdftotext, arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return QByteArray::fromStdString(run.out);
    }

    // The box pdftotext gives a word, in points from the top-left corner.
    static QRectF ExtractedBox(const QString& pdf, const QString& word) {
        static const QRegularExpression line(QStringLiteral(
            R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
        for (const QString& text : QString::fromUtf8(PdfToText(pdf, true)).split('\n')) {
            const QRegularExpressionMatch m = line.match(text);
            if (m.hasMatch() && m.captured(5) == word) {
                return QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                              QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
            }
        }
        return {};
    }

    // Where the word is drawn: the box of its dark pixels.
    QRectF DrawnBox(const QString& word) const {
        const QImage image =
            QImage(WriteTextPhoto(word + ".jpg", word)).convertToFormat(QImage::Format_Grayscale8);
        QRect box;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qGray(image.pixel(x, y)) < 128) {
                    box |= QRect(x, y, 1, 1);
                }
            }
        }
        return box;
    }

    static const inline QString kAllWords =
        QStringLiteral("The quick brown fox Invoice number 4711 jumps over the lazy dog");
};

// The words come back out where they are drawn, the page looks as without
// them, and the JPEG goes in byte for byte.
TEST_F(CliOcrTest, TextLayerOverAnUnchangedPage) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdftotext, PdfTool::Pdftoppm);
    const QString photo = WriteTextPhoto("text.jpg");
    const QString plain = Path("plain.pdf");
    CliResult result = Run({"--set", "JpgNoRecompression=1", "-o", plain, photo});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    result = Run({"--ocr", "--set", "JpgNoRecompression=1", "-o", pdf, photo});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_TRUE(PassesQpdfCheck(pdf));

    EXPECT_EQ(Words(QString::fromUtf8(PdfToText(pdf))), kAllWords);
    EXPECT_EQ(Words(QString::fromUtf8(PdfToText(plain))), QString());
    const QStringList lines = ItemLines(LogLines(pdf + ".log"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(" - OCR: 12 words")) << lines[0].toStdString();

    // One pixel a point on a Paperless page: within 2 % of the page's size.
    for (const QString& word : {QStringLiteral("quick"), QStringLiteral("Invoice")}) {
        const QRectF drawn = DrawnBox(word);
        const QRectF found = ExtractedBox(pdf, word);
        ASSERT_FALSE(found.isEmpty()) << word.toStdString();
        EXPECT_NEAR(found.left(), drawn.left(), 32) << word.toStdString();
        EXPECT_NEAR(found.right(), drawn.right(), 32) << word.toStdString();
        EXPECT_NEAR(found.top(), drawn.top(), 18) << word.toStdString();
        EXPECT_NEAR(found.bottom(), drawn.bottom(), 18) << word.toStdString();
    }
    EXPECT_EQ(RenderPage(pdf, 1), RenderPage(plain, 1));
    EXPECT_TRUE(ReadFile(pdf).contains(ReadFile(photo)));
}

// A page of text on its side (no orientation of its own) is turned upright by
// its text, as an EXIF orientation turns a photo; without the setting it
// stays as it is and its words are still found, read on their side.
TEST_F(CliOcrTest, PageOfTextOnItsSideTurnsUpright) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdfinfo, PdfTool::Pdftotext);
    const QString photo = WriteTextPhoto("side.jpg", {}, {"-rotate", "90"});
    for (const bool turn : {true, false}) {
        SCOPED_TRACE(turn);
        const CliResult result =
            Run({"-f", "--set", "Ocr=1", "--set", QStringLiteral("OcrAutoRotate=%1").arg(turn),
                 "-o", pdf, photo});
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_TRUE(PassesQpdfCheck(pdf));
        const std::vector<QSizeF> sizes = PageSizes(pdf);
        ASSERT_EQ(sizes.size(), 1u);
        EXPECT_EQ(sizes[0], turn ? QSizeF(1600, 900) : QSizeF(900, 1600));
        const QStringList lines = ItemLines(LogLines(pdf + ".log"));
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines[0].contains(" - turned upright by its text, 270\u00B0; OCR: 12 words"),
                  turn)
            << lines[0].toStdString();
        if (turn) {
            EXPECT_EQ(Words(QString::fromUtf8(PdfToText(pdf))), kAllWords);
        }
    }
}

// A language that is not installed is told before any page is made: no PDF,
// no log, exit 1.
TEST_F(CliOcrTest, MissingLanguageFailsTheRun) {
    const QString photo = WriteTextPhoto("text.jpg");
    for (const char* languages : {"deu", "eng+deu"}) {
        SCOPED_TRACE(languages);
        const CliResult result = Run(
            {"--ocr", "--set", QStringLiteral("OcrLanguage=%1").arg(languages), "-o", pdf, photo});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(
            result.err.contains("OCR language 'deu' is not installed (package tesseract-ocr-deu)"))
            << result.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(pdf));
        EXPECT_FALSE(QFileInfo::exists(pdf + ".log"));
    }
}

// Pages recognised on one thread or on several make the same file; a page
// without text gets no text and no error.
TEST_F(CliOcrTest, SameBytesOnOneThreadAndOnSeveral) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf, PdfTool::Pdftotext);
    environmentOverrides.insert("TZ", "UTC");
    const QString folder = Path("album");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char* name : {"a.jpg", "c.jpg"}) {
        ASSERT_TRUE(QFile::copy(WriteTextPhoto(name), folder + "/" + name));
    }
    ASSERT_TRUE(QFile::copy(WriteTextPhoto("b.jpg", {}, {"-rotate", "180"}), folder + "/b.jpg"));
    QImage blank(300, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    ASSERT_TRUE(blank.save(folder + "/d.png"));
    QByteArray first;
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        const CliResult result = Run({"-f", "--ocr", "-j", jobs, "-o", pdf, folder});
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        const QByteArray bytes = Normalised(ReadFile(pdf), m_dir.path());
        if (first.isEmpty()) {
            first = bytes;
        } else {
            EXPECT_TRUE(bytes == first) << "not the bytes of one thread";
        }
    }
    EXPECT_TRUE(PassesQpdfCheck(pdf));
    const QStringList lines = ItemLines(LogLines(pdf + ".log"));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[1].contains("turned upright by its text, 180\u00B0"))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[3].endsWith(" - OCR: 0 words")) << lines[3].toStdString();
    const QString text = Words(QString::fromUtf8(PdfToText(pdf)));
    EXPECT_EQ(text, kAllWords + " " + kAllWords + " " + kAllWords);
}
