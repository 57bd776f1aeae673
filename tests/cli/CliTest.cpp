#include "BuildLogLines.h"
#include "E2eFixtures.h"
#include "PdfTools.h"
#include "QtPdfReaders.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

using namespace testsupport;

namespace {

struct CliResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// Each test runs the program in a folder of its own, with a home folder that
// must stay empty: the command line never writes a settings file.
class CliTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        home = Path("home");
        ASSERT_TRUE(QDir().mkpath(home));
        pdf = Path("out.pdf");
    }

    void TearDown() override {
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

    void Prepare(QProcess& process) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home);
        environment.insert("XDG_CONFIG_HOME", home + "/.config");
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(m_dir.path());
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
        return result;
    }

    CliResult Run(const QStringList& arguments) const {
        QProcess process;
        Start(process, arguments);
        return Finish(process);
    }

    QTemporaryDir m_dir;
    QString home;
    QString pdf;
};

TEST_F(CliTest, HelpDocumentsTheOptions) {
    for (const char* option : {"--help", "-h"}) {
        const CliResult result = Run({option});
        EXPECT_EQ(result.exitCode, 0);
        for (const char* documented : {"duzere-cli [options] -o OUTPUT.pdf PATH...", "PATH ",
                                       "-o, --output FILE", "--settings FILE", "--set KEY=VALUE",
                                       "-f, --force", "-q, --quiet", "-h, --help", "--version"}) {
            EXPECT_TRUE(result.out.contains(documented)) << option << " lacks " << documented;
        }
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
    ASSERT_TRUE(PassesQpdfCheck(pdf));
    EXPECT_EQ(PageSizes(pdf).size(), 2u);
    EXPECT_TRUE(ShowsQuadAt(RenderPage(pdf, 2), QRectF(0, 0, kQuadWidth, kQuadHeight), 40));
    const QStringList log = LogLines(pdf + ".log");
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log[0].toStdString(), "duzere 1.0.46 (x64)");
    EXPECT_TRUE(HasSummary(log, 2, 0, 0));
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

    // Probed at the drop, the text file is skipped there.
    const CliResult atDrop = Run({"-o", pdf, E2eFixture("quad.png"), text});
    EXPECT_EQ(atDrop.exitCode, 3);
    EXPECT_TRUE(
        atDrop.err.contains("Some files (1) were skipped, format not supported.\n" + text + "\n"))
        << atDrop.err.toStdString();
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
    const QStringList log = LogLines(pdf + ".log");
    EXPECT_TRUE(HasSummary(log, 1, 1, 1));
    EXPECT_TRUE(log.contains("[ERR] " + missing + " is missing !"));
    EXPECT_TRUE(log.contains("[ERR] " + text + " skipped, unsupported file type !"));
}

TEST_F(CliTest, FailuresExitWith1) {
    const CliResult nothingAdded = Run({"-o", pdf, E2eFixture("not-an-image.txt")});
    EXPECT_EQ(nothingAdded.exitCode, 1);
    EXPECT_TRUE(nothingAdded.err.contains("No files added, format not supported.\n"));
    EXPECT_FALSE(nothingAdded.err.contains("Some files"));
    EXPECT_FALSE(QFileInfo::exists(pdf));
    EXPECT_FALSE(QFileInfo::exists(pdf + ".log"));

    // Unprobed files all turn out missing or unusable in the build: no PDF.
    const CliResult noPages = Run(
        {"--set", "Preprocessing=0", "-o", pdf, Path("gone.png"), E2eFixture("not-an-image.txt")});
    EXPECT_EQ(noPages.exitCode, 1);
    EXPECT_FALSE(QFileInfo::exists(pdf));
    EXPECT_TRUE(noPages.err.contains("Files skipped : 1\n\nFiles missing : 1\n"));
    EXPECT_TRUE(HasSummary(LogLines(pdf + ".log"), 0, 1, 1));

    const QString unwritable = Path("no-such-folder/out.pdf");
    const CliResult notWritten = Run({"-o", unwritable, E2eFixture("quad.png")});
    EXPECT_EQ(notWritten.exitCode, 1);
    EXPECT_TRUE(notWritten.err.contains("Do you have the PDF already open in the reader ?"))
        << notWritten.err.toStdString();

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

TEST_F(CliTest, AnInterruptCancelsBetweenPages) {
    // Large enough that the run is still busy when the interrupt comes, and
    // unprobed so that the build starts at once.
    QImage image(1600, 1200, QImage::Format_RGB32);
    image.fill(qRgb(200, 30, 60));
    const QString first = Path("img000.png");
    ASSERT_TRUE(QImageWriter(first).write(image));
    QStringList arguments{"--set", "Preprocessing=0", "--set", "JpgCompression=0", "-o", pdf};
    for (int i = 0; i < 200; ++i) {
        const QString path = Path(QStringLiteral("img%1.png").arg(i, 3, 10, QLatin1Char('0')));
        ASSERT_TRUE(i == 0 || QFile::copy(first, path));
        arguments.append(path);
    }

    QProcess process;
    Start(process, arguments);
    // The log opens as the build starts; the interrupt then lands between pages.
    QElapsedTimer timer;
    timer.start();
    while (!QFileInfo::exists(pdf + ".log") && process.state() == QProcess::Running &&
           timer.elapsed() < 30000) {
        QThread::msleep(2);
    }
    ASSERT_EQ(process.state(), QProcess::Running);
    ASSERT_EQ(::kill(pid_t(process.processId()), SIGINT), 0);
    const CliResult result = Finish(process);

    EXPECT_EQ(result.exitCode, 130) << result.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(pdf));
    const QStringList log = LogLines(pdf + ".log");
    const qsizetype pages = ItemLines(log).size();
    EXPECT_GE(pages, 1);
    EXPECT_LT(pages, 200);
    EXPECT_TRUE(HasSummary(log, int(pages), 0, 0));
    // The summary reads the size of a PDF that was never written.
    EXPECT_TRUE(log.contains("Output file       : " + pdf + " (-1 bytes)"))
        << log.join('\n').toStdString();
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

} // namespace
