#include "buildjob/BuildTestSupport.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using namespace e2e;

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
    const QString image = Fixture("quad.png");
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
    const CliResult result = Run({"-o", pdf, Fixture("quad.png"), Fixture("quad.jpg")});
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
    ASSERT_TRUE(WriteAll(pdf, "an older file"));
    const CliResult refused = Run({"-o", pdf, Fixture("quad.png")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("--force")) << refused.err.toStdString();
    EXPECT_EQ(ReadAll(pdf), "an older file");
    EXPECT_FALSE(QFileInfo::exists(pdf + ".log"));

    const CliResult forced = Run({"-f", "-o", pdf, Fixture("quad.png")});
    EXPECT_EQ(forced.exitCode, 0) << forced.err.toStdString();
    EXPECT_TRUE(PassesQpdfCheck(pdf));
}

TEST_F(CliTest, SkippedAndMissingFilesExitWith3) {
    const QString text = Fixture("not-an-image.txt");
    const QString missing = Path("gone.png");

    // Probed at the drop, the text file is skipped there.
    const CliResult atDrop = Run({"-o", pdf, Fixture("quad.png"), text});
    EXPECT_EQ(atDrop.exitCode, 3);
    EXPECT_TRUE(
        atDrop.err.contains("Some files (1) were skipped, format not supported.\n" + text + "\n"))
        << atDrop.err.toStdString();
    ASSERT_TRUE(PassesQpdfCheck(pdf));
    EXPECT_EQ(PageSizes(pdf).size(), 1u);
    EXPECT_TRUE(HasSummary(LogLines(pdf + ".log"), 1, 0, 0));

    // Unprobed, both reach the build, which reports them.
    const CliResult inBuild =
        Run({"-f", "--set", "Preprocessing=0", "-o", pdf, Fixture("quad.png"), text, missing});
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
    const CliResult nothingAdded = Run({"-o", pdf, Fixture("not-an-image.txt")});
    EXPECT_EQ(nothingAdded.exitCode, 1);
    EXPECT_TRUE(nothingAdded.err.contains("No files added, format not supported.\n"));
    EXPECT_FALSE(nothingAdded.err.contains("Some files"));
    EXPECT_FALSE(QFileInfo::exists(pdf));
    EXPECT_FALSE(QFileInfo::exists(pdf + ".log"));

    // Unprobed files all turn out missing or unusable in the build: no PDF.
    const CliResult noPages =
        Run({"--set", "Preprocessing=0", "-o", pdf, Path("gone.png"), Fixture("not-an-image.txt")});
    EXPECT_EQ(noPages.exitCode, 1);
    EXPECT_FALSE(QFileInfo::exists(pdf));
    EXPECT_TRUE(noPages.err.contains("Files skipped : 1\n\nFiles missing : 1\n"));
    EXPECT_TRUE(HasSummary(LogLines(pdf + ".log"), 0, 1, 1));

    const QString unwritable = Path("no-such-folder/out.pdf");
    const CliResult notWritten = Run({"-o", unwritable, Fixture("quad.png")});
    EXPECT_EQ(notWritten.exitCode, 1);
    EXPECT_TRUE(notWritten.err.contains("Do you have the PDF already open in the reader ?"))
        << notWritten.err.toStdString();

    const QString input = CopyFixture("quad.png", m_dir.path());
    const CliResult overInput = Run({"-f", "-o", input, input});
    EXPECT_EQ(overInput.exitCode, 1);
    EXPECT_EQ(ReadAll(input), ReadAll(Fixture("quad.png")));
    EXPECT_FALSE(QFileInfo::exists(input + ".log"));
}

TEST_F(CliTest, ReadsTheSettingsFileAndOverridesIt) {
    const QString ini = Path("custom.ini");
    ASSERT_TRUE(WriteAll(ini, "[PDF creation]\r\nPaperFormat = 1\r\nPaperOrientation = 2\r\n"));
    const QByteArray before = ReadAll(ini);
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
                                     QStringList{"-o", pdf, Fixture("quad.png")});
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        const std::vector<QSizeF> sizes = PageSizes(pdf);
        ASSERT_EQ(sizes.size(), 1u);
        EXPECT_NEAR(sizes[0].width(), c.page.width(), 0.01);
        EXPECT_NEAR(sizes[0].height(), c.page.height(), 0.01);
    }
    EXPECT_EQ(ReadAll(ini), before);
    EXPECT_EQ(Run({"--settings", Path("none.ini"), "-o", pdf, Fixture("quad.png")}).exitCode, 2);
}

TEST_F(CliTest, PathsAreTakenAsOneDrop) {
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
        EXPECT_TRUE(ReadAll(written).contains("/Title (My Album)"));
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
        GTEST_SKIP() << "no script(1) to give the program a terminal";
    }
    const QString command = QStringLiteral("'%1' -o '%2' '%3' '%4'")
                                .arg(DUZERE_CLI, pdf, Fixture("quad.png"), Fixture("quad.gif"));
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

namespace {

// Runs the program through a shell, for limits set by prlimit or setpriv and
// for arguments that are bytes rather than text. `command` may use $CLI.
CliResult RunShell(const QString& folder, const QString& home, const QString& command,
                   int timeoutMs = 120000) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home);
    environment.insert("XDG_CONFIG_HOME", home + "/.config");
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
    const QString line = LargePng(Path("line.png"), 100000, 1);
    const QString tall = LargePng(Path("tall.png"), 2, 70000);
    for (const char* probing : {"Preprocessing=1", "Preprocessing=0"}) {
        SCOPED_TRACE(probing);
        const CliResult result = Run({"-f", "--set", probing, "-o", pdf, line, tall});
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        ASSERT_TRUE(PassesQpdfCheck(pdf));
        const std::vector<PdfImageObject> images = ImageObjects(ReadAll(pdf));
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
    const QString huge = Path("huge.png");
    QProcess::execute(MAKE_LARGE_PNG, {"--claim", "100000", "100000", huge});
    QByteArray bmp = ReadAll(Fixture("quad.bmp"));
    bmp.replace(22, 4, QByteArray("\x00\x00\x00\x80", 4)); // a height of INT_MIN
    const QString lowest = Path("lowest.bmp");
    ASSERT_TRUE(WriteAll(lowest, bmp));
    const QString junk = Path("junk.gif");
    ASSERT_TRUE(WriteAll(junk, QByteArray("GIF89a\xff\xff\xff\xffjunk", 14)));
    const QString image = Fixture("quad.png");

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
#ifdef DUZERE_SANITIZED
    GTEST_SKIP() << "an address-space limit leaves no room for the sanitizers";
#endif
    // 196 megapixels in 1.5 GB of address space: Qt's own conversion wants
    // threads that cannot be started there, and waits for them forever.
    // (The hostile suite probes it too, and four of 100 megapixels at once.)
    LargePng(Path("big.png"), 14000, 14000);
    const CliResult big =
        RunShell(m_dir.path(), home,
                 "prlimit --as=1500000000 \"$CLI\" --set Preprocessing=0 -o out.pdf big.png");
    EXPECT_EQ(big.exitCode, 0) << big.err.toStdString();
    EXPECT_EQ(PageSizes(pdf).size(), 1u);

    // No thread can start where each would take all the address space.
    const CliResult threadless =
        RunShell(m_dir.path(), home,
                 QStringLiteral("prlimit --as=4000000000 --stack=3990000000 \"$CLI\" -f -o out.pdf "
                                "'%1' '%2'")
                     .arg(Fixture("quad.png"), Fixture("quad.jpg")));
    EXPECT_EQ(threadless.exitCode, 0) << threadless.err.toStdString();
    EXPECT_EQ(PageSizes(pdf).size(), 2u);
}

TEST_F(CliTest, MemoryThatCannotBeHadIsReportedAsSuch) {
#ifdef DUZERE_SANITIZED
    GTEST_SKIP() << "an address-space limit leaves no room for the sanitizers";
#endif
    LargePng(Path("big.png"), 14000, 14000);
    const QString command = QStringLiteral(
        "prlimit --as=800000000 \"$CLI\" -f --set Preprocessing=%1 -o out.pdf big.png '%2'");
    // In the build, a real lack of memory ends the run with its error.
    const CliResult unprobed =
        RunShell(m_dir.path(), home, command.arg(0).arg(Fixture("quad.png")));
    EXPECT_EQ(unprobed.exitCode, 1);
    EXPECT_TRUE(unprobed.err.contains("Out of memory inside a GDI+ function."))
        << unprobed.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(pdf));
    // At the drop, the file is named as one that could not be opened.
    const CliResult probed = RunShell(m_dir.path(), home, command.arg(1).arg(Fixture("quad.png")));
    EXPECT_EQ(probed.exitCode, 3);
    EXPECT_TRUE(probed.err.contains(Path("big.png") + " (not enough memory to open it)\n"))
        << probed.err.toStdString();
    EXPECT_EQ(PageSizes(pdf).size(), 1u);
}

TEST_F(CliTest, AFifoIsSkippedByNameWithoutWaitingForAWriter) {
    const QString fifo = Path("pipe.png");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const CliResult probed = Run({"-o", pdf, fifo, Fixture("quad.png")});
    EXPECT_EQ(probed.exitCode, 3);
    EXPECT_TRUE(probed.err.contains(fifo + " (not a regular file)\n")) << probed.err.toStdString();
    const CliResult unprobed =
        Run({"-f", "--set", "Preprocessing=0", "-o", pdf, fifo, Fixture("quad.png")});
    EXPECT_EQ(unprobed.exitCode, 3);
    EXPECT_TRUE(
        LogLines(pdf + ".log").contains("[ERR] " + fifo + " skipped, unsupported file type !"));
    EXPECT_EQ(PageSizes(pdf).size(), 1u);
}

TEST_F(CliTest, TheFirstInterruptEndsEvenALongPageAtOnce) {
    ASSERT_TRUE(WriteAll(pdf, "an older file"));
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
    EXPECT_EQ(ReadAll(pdf), "an older file");
    // The page in hand, seconds of work, was not waited for.
    EXPECT_TRUE(ItemLines(LogLines(pdf + ".log")).isEmpty());
}

TEST_F(CliTest, UnreadableSettingsAndFoldersAreNamed) {
    if (QStandardPaths::findExecutable("setpriv").isEmpty() || getuid() != 0 ||
        !CanRunUnprivileged()) {
        GTEST_SKIP() << "needs root and setpriv to run as an unprivileged user";
    }
    // The unprivileged user reads the folder and writes the PDF into it.
    ASSERT_EQ(chmod(QFile::encodeName(m_dir.path()).constData(), 0777), 0);
    const QString ini = Path("locked.ini");
    ASSERT_TRUE(WriteAll(ini, "[PDF creation]\r\nPaperFormat = 2\r\n"));
    ASSERT_EQ(chmod(QFile::encodeName(ini).constData(), 0), 0);
    QDir().mkpath(Path("album/locked"));
    ASSERT_TRUE(QFile::copy(Fixture("quad.png"), Path("album/a.png")));
    ASSERT_TRUE(QFile::copy(Fixture("quad.png"), Path("album/locked/b.png")));
    for (const char* folder : {"album", "home"}) {
        chmod(QFile::encodeName(Path(folder)).constData(), 0777);
    }
    ASSERT_EQ(chmod(QFile::encodeName(Path("album/locked")).constData(), 0), 0);
    chmod(QFile::encodeName(Path("album/a.png")).constData(), 0644);

    const QString asNobody =
        QStringLiteral("setpriv --reuid=65534 --regid=65534 --clear-groups \"$CLI\" -f ");
    const CliResult settings =
        RunShell(m_dir.path(), home, asNobody + "--settings locked.ini -o out.pdf album/a.png");
    EXPECT_EQ(settings.exitCode, 2);
    EXPECT_TRUE(
        settings.err.contains("cannot read the settings file locked.ini: Permission denied"))
        << settings.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(pdf));

    const CliResult folder =
        RunShell(m_dir.path(), home, asNobody + "--set EnableSubFolders=1 -o out.pdf album");
    EXPECT_EQ(folder.exitCode, 3) << folder.err.toStdString();
    EXPECT_TRUE(
        folder.err.contains(Path("album/locked") + " (folder cannot be read: Permission denied)\n"))
        << folder.err.toStdString();
    EXPECT_EQ(PageSizes(pdf).size(), 1u);
    chmod(QFile::encodeName(Path("album/locked")).constData(), 0755);
}

TEST_F(CliTest, NamesAreBytesOfUtf8WithOnlySlashesBetweenFolders) {
    // An output name that is no UTF-8 would be written under another name.
    const CliResult output = RunShell(
        m_dir.path(), home,
        QStringLiteral("\"$CLI\" -o \"$(printf 'bad\\377.pdf')\" '%1'").arg(Fixture("quad.png")));
    EXPECT_EQ(output.exitCode, 2);
    EXPECT_TRUE(output.err.contains("is not valid UTF-8")) << output.err.toStdString();
    const QStringList written = QDir(m_dir.path()).entryList(QDir::Files);
    EXPECT_TRUE(written.isEmpty()) << written.join(' ').toStdString();

    // An input of such a name is named as such, not as an unsupported file.
    const CliResult input =
        RunShell(m_dir.path(), home,
                 QStringLiteral("cp '%1' \"$(printf 'in\\376.jpg')\" && \"$CLI\" -o out.pdf "
                                "\"$(printf 'in\\376.jpg')\" '%2'")
                     .arg(Fixture("quad.jpg"), Fixture("quad.png")));
    EXPECT_EQ(input.exitCode, 3);
    EXPECT_TRUE(input.err.contains("skipped, name is not valid UTF-8")) << input.err.toStdString();
    EXPECT_FALSE(input.err.contains("format not supported"));
    // Qt cannot name the file to remove it with its folder.
    RunShell(m_dir.path(), home, "rm \"$(printf 'in\\376.jpg')\" out.pdf out.pdf.log");

    // A backslash is part of a file name here; the header shows the whole name.
    const QString slashed = CopyFixture("quad.png", m_dir.path(), "back\\slash.png");
    const CliResult header = Run({"-f", "--set", "DisplayHeader=1", "--set", "PaperFormat=1",
                                  "--set", "HeaderDisplayWhat=1", "-o", pdf, slashed});
    EXPECT_EQ(header.exitCode, 0) << header.err.toStdString();
    const ToolResult text = RunTool("pdftotext", {pdf, "-"});
    EXPECT_TRUE(QString::fromUtf8(text.out).contains("back\\slash.png")) << text.out.toStdString();
}
