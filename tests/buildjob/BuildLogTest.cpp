/*
 * Checks the build log by its exact bytes and its counters, then the log file's lock, its name,
 * the locale's date mask and the time format. Most cases follow one path: set the clock, open the
 * log, report pages, missing and skipped items, put a PDF of a chosen size on disk, close, and
 * read the file back. The order matters, since opening takes the first clock reading as the start
 * time and closing looks at the PDF's size. The fixture's temporary folder and log state are built
 * anew for each test, so tests share nothing.
 */
#include "buildjob/BuildLog.h"

#include "QtFileContents.h"
#include "SizeLimitedChild.h"
#include "filelist/NumberFormat.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace testsupport;

namespace {

// 2024-03-05 09:07:03, local time counted as UTC.
constexpr int64_t kStart = 1709629623;

// Ends every line with CR LF, the last one too, so an empty string stands for a blank line and the
// result can be compared with a whole log file.
QByteArray Lines(const std::vector<std::string>& lines) {
    QByteArray bytes;
    for (const std::string& line : lines) {
        bytes += QByteArray::fromStdString(line) + "\r\n";
    }
    return bytes;
}

// Returns void because ASSERT_TRUE leaves the function with a plain return. A failed write
// therefore ends only this helper: the test is marked as failed but runs on.
void WriteFileOfSize(const QString& path, qint64 size) {
    ASSERT_TRUE(WriteFile(path, QByteArray(size, 'x')));
}

// A log in a temporary folder with a clock that reads the given times one
// after the other, fixed separators and a fixed date mask.
class BuildLogTest : public testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works with paths in a
    // folder that could not be made.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString Path(const QString& name) const { return m_dir.filePath(name); }

    // Once the list is used up, its last time is repeated: {kStart, kStart + 1} gives kStart first
    // and kStart + 1 for every later reading. The list must not be empty, as size() - 1 would wrap
    // round and the index would run past the end.
    void UseClock(std::vector<int64_t> times) {
        m_log.clock = [times, next = size_t(0)]() mutable {
            return times[std::min(next++, times.size() - 1)];
        };
        m_log.dateMask = QStringLiteral("%dd.%mm.%yy");
    }

    // The log's name is worked out from m_pdfPath at each call, so a test that wants another
    // folder must change m_pdfPath before it calls this.
    void Open(const Settings& settings = Settings()) {
        OpenBuildLog(m_log, settings, QStringLiteral("duzere 1.0.46 (x64)"), m_pdfPath,
                     MakeLogFileName(m_pdfPath));
    }

    // The summary's lines from its start time on, without their CR LF.
    std::vector<std::string> SummaryLines() const {
        const std::string all = ReadFile(m_log.logPath).toStdString();
        std::vector<std::string> lines;
        // With no "Start time" in the file, find returns npos, which is not below the size, and
        // the result is empty. The CR LF that ends the file puts at equal to the size, so no empty
        // line is added at the end.
        for (size_t at = all.find("Start time"); at < all.size();) {
            const size_t end = all.find("\r\n", at);
            // For a last line without CR LF, end is npos and the count is huge; substr cuts it to
            // what is left.
            lines.push_back(all.substr(at, end - at));
            at = end == std::string::npos ? end : end + 2;
        }
        return lines;
    }

    // Must stay ahead of m_pdfPath, which is built from it, as members are initialised in the
    // order they are declared. Destruction runs the other way, so m_log is gone before the folder
    // is.
    QTemporaryDir m_dir;
    // The thousands separator comes first, then the decimal one: 618,283 and 36.9 in the expected
    // texts.
    ScopedNumberSeparators m_separators{{QStringLiteral(","), QStringLiteral(".")}};
    BuildLogState m_log;
    QString m_pdfPath = m_dir.filePath(QStringLiteral("album.pdf"));
};

TEST_F(BuildLogTest, WritesTheWholeLog) {
    Settings s;
    s.JpgCompression = 1;
    s.JpgQuality = 8;
    s.ImageScaling = 50;
    s.ResizeOnlyIfWider = 800;
    s.PaperOrientation = 1;
    s.PaperFormat = 1;
    s.PdfStartup = 2;
    s.EnlargeToFit = 1;
    s.KeepAspect = 0;
    s.JpgNoRecompression = 1;
    s.TransparencyMode = 1; // black, the old behaviour, names nothing
    UseClock({kStart, kStart + 1});
    Open(s);
    // The accents make the test cover the encoding: toStdString gives UTF-8, so the log must hold
    // the path in UTF-8, and without a byte order mark, since the whole file is compared.
    const QString photos = m_dir.filePath(QStringLiteral("Été"));
    // Percentages are cut off, not rounded: 456789 / 1234567 is 36.99994 %, and the log shows
    // 36.9.
    LogPageAdded(m_log, photos + QStringLiteral("/a.jpg"), 1234567, 456789);
    LogFileMissing(m_log, photos + QStringLiteral("/b.jpg"));
    LogFileSkipped(m_log, kSkippedUnsupportedType, photos + QStringLiteral("/c.txt"));
    LogFileSkipped(m_log, kSkippedJpegNotStored, photos + QStringLiteral("/d.jpg"));
    // Becomes page 2 although three other items came in between: only added pages take a number. A
    // whole percentage drops its decimal, hence "100 %".
    LogPageAdded(m_log, photos + QStringLiteral("/e.jpg"), 2000, 2000);
    // The PDF has to be there before the log is closed, because the summary takes the output size
    // from the disk. 618283 of 1236567 bytes is 49.99996 %, cut to 49.9.
    WriteFileOfSize(m_pdfPath, 618283);
    CloseBuildLog(m_log);

    const std::string dir = photos.toStdString();
    const std::string pdf = m_pdfPath.toStdString();
    // The speed comes from the source bytes, with 1048576 bytes to the MB. For this run of one
    // second the expected value fits a divisor of 2: 1236567 / 1048576 / 2 = 0.5896, cut to 0.58.
    EXPECT_EQ(ReadFile(m_pdfPath + QStringLiteral(".log")),
              Lines({
                  "duzere 1.0.46 (x64)",
                  "",
                  "Image compression = JPG (quality: 8)",
                  "Resizing = 50 %",
                  "Resize only if width > 800",
                  "Orientation = Portrait",
                  "Paper format = A4",
                  "Startup mode = Fit width",
                  "Enlarge to fit page if smaller = True",
                  "Keep original image aspect ratio = False",
                  "JPG storing mode is enabled",
                  "",
                  "[OK] Page 1: " + dir + "/a.jpg (36.9 %)",
                  "[ERR] " + dir + "/b.jpg is missing !",
                  "[ERR] " + dir + "/c.txt skipped, unsupported file type !",
                  "[ERR] " + dir + "/d.jpg skipped, unable to store this JPG file !",
                  "[OK] Page 2: " + dir + "/e.jpg (100 %)",
                  "",
                  "Start time        : 05.03.24 09:07:03",
                  "End time          : 05.03.24 09:07:04",
                  "Elapsed time      : 00:00:01",
                  "",
                  "Output file       : " + pdf + " (618,283 bytes)",
                  "Shrinked to       : 49.9 %",
                  "Speed             : 0.58 MB/sec",
                  "",
                  "Files processed   : 2 (1,236,567 bytes)",
                  "Files skipped     : 2",
                  "Files missing     : 1",
                  "",
                  "!!! COMPLETED WITH ERRORS !!!",
              }));
    EXPECT_EQ(m_log.pagesAdded, 2);
    EXPECT_EQ(m_log.filesMissing, 1);
    EXPECT_EQ(m_log.filesSkipped, 2);
    // Only the sources of added pages count: 1234567 + 2000.
    EXPECT_EQ(m_log.bytesRead, 1236567);
    EXPECT_EQ(m_log.startTime, kStart);
    EXPECT_EQ(m_log.endTime, kStart + 1);
}

TEST_F(BuildLogTest, HeaderLeavesOutWhatDoesNotApply) {
    Settings s;
    s.JpgCompression = 0;
    s.ImageScaling = 100;
    // Zero means no width limit, so its line is left out, while a scaling of 100 % is still
    // written.
    s.ResizeOnlyIfWider = 0;
    s.PaperFormat = 5;
    s.PdfStartup = 4;
    s.JpgNoRecompression = 0;
    s.TransparencyMode = 1;
    UseClock({kStart});
    Open(s);
    EXPECT_EQ(ReadFile(m_log.logPath), Lines({
                                           "duzere 1.0.46 (x64)",
                                           "",
                                           "Image compression = PNG (lossless)",
                                           "Resizing = 100 %",
                                           "Paper format = Paperless",
                                           "Startup mode = Full screen",
                                           "",
                                       }));

    // The enlarge and aspect settings are untouched between the two headers, yet their lines show
    // up only now: paper format 5 has no page to fit an image to. The values expected below, False
    // and True, are the defaults of Settings.
    s.PaperFormat = 3;
    s.PaperOrientation = 2;
    s.PdfStartup = 3;
    Open(s);
    const QByteArray header = ReadFile(m_log.logPath);
    // The blank line at the end of the text is part of the check: neither the JPG storing line nor
    // a transparency line may follow the aspect ratio.
    EXPECT_TRUE(header.contains("\r\nOrientation = Landscape\r\nPaper format = Letter\r\n"
                                "Startup mode = True size\r\n"
                                "Enlarge to fit page if smaller = False\r\n"
                                "Keep original image aspect ratio = True\r\n\r\n"))
        << header.toStdString();
}

TEST_F(BuildLogTest, HeaderNamesATransparencyModeOtherThanBlack) {
    Settings s;
    s.PaperFormat = 5;
    s.JpgNoRecompression = 1;
    UseClock({kStart});
    const struct {
        int64_t mode;
        const char* ending;
    } cases[] = {
        {1, "JPG storing mode is enabled\r\n\r\n"},
        {2, "JPG storing mode is enabled\r\nTransparency = White\r\n\r\n"},
        {3, "JPG storing mode is enabled\r\nTransparency = Kept (soft mask)\r\n\r\n"},
    };
    for (const auto& c : cases) {
        s.TransparencyMode = c.mode;
        Open(s);
        const QByteArray header = ReadFile(m_log.logPath);
        // Compares the end of the header, so that mode 1 also proves that nothing stands between
        // the storing line and the blank line.
        EXPECT_TRUE(header.endsWith(c.ending)) << header.toStdString();
    }
}

// With no bytes read there is nothing to divide by, so ratio and speed are a bare "0". A run that
// read something but too little to show has "0.00" instead, as in SummaryVariants.
TEST_F(BuildLogTest, RunWithEveryItemMissing) {
    UseClock({kStart, kStart + 2});
    Open();
    LogFileMissing(m_log, QStringLiteral("/gone/1.jpg"));
    LogFileMissing(m_log, QStringLiteral("/gone/2.jpg"));
    CloseBuildLog(m_log);
    EXPECT_EQ(SummaryLines(), (std::vector<std::string>{
                                  "Start time        : 05.03.24 09:07:03",
                                  "End time          : 05.03.24 09:07:05",
                                  "Elapsed time      : 00:00:02",
                                  "",
                                  "Output file       : Not available.",
                                  "Shrinked to       : 0 %",
                                  "Speed             : 0 MB/sec",
                                  "",
                                  "Files processed   : 0 (0 bytes)",
                                  "Files skipped     : 0",
                                  "Files missing     : 2",
                                  "",
                                  "!!! COMPLETED WITH ERRORS !!!",
                              }));
}

TEST_F(BuildLogTest, SummaryVariants) {
    struct Case {
        const char* name;
        int64_t elapsed;
        qint64 pdfSize; // -1: no file at the PDF's path
        std::vector<std::string> expected;
        QString stoppedShort;
    };
    // One page of 1000 bytes; the elapsed time, output, ratio, speed and
    // closing lines of the summary.
    const std::string pdf = m_pdfPath.toStdString();
    // The edges covered: 25 hours show as 01:00:00 because the hours wrap at 24; an output of
    // exactly the source size still counts as "Shrinked", and only a larger one, 2345 of 1000
    // bytes, turns the word to "Enlarged"; with no elapsed time a phrase replaces the speed.
    const Case cases[] = {
        {"SameSecond",
         0,
         500,
         {"Elapsed time      : Less than a second.", "Output file       : " + pdf + " (500 bytes)",
          "Shrinked to       : 50 %", "Speed             : Too fast for me.", "NO ERRORS"},
         {}},
        {"TwentyFiveHoursWrap",
         25 * 3600,
         1000,
         {"Elapsed time      : 01:00:00", "Output file       : " + pdf + " (1,000 bytes)",
          "Shrinked to       : 100 %", "Speed             : 0.00 MB/sec", "NO ERRORS"},
         {}},
        {"Enlarged",
         3,
         2345,
         {"Elapsed time      : 00:00:03", "Output file       : " + pdf + " (2,345 bytes)",
          "Enlarged to       : 234.5 %", "Speed             : 0.00 MB/sec", "NO ERRORS"},
         {}},
        {"NoPdfAtItsPath",
         1,
         -1,
         {"Elapsed time      : 00:00:01", "Output file       : Not available.",
          "Shrinked to       : 0 %", "Speed             : 0.00 MB/sec", "NO ERRORS"},
         {}},
        // A run that stopped short says why, and the file of the PDF's name
        // is not its own.
        {"Cancelled",
         1,
         -1,
         {"Elapsed time      : 00:00:01", "Output file       : Not available.",
          "Shrinked to       : 0 %", "Speed             : 0.00 MB/sec", "CANCELLED"},
         QStringLiteral("CANCELLED")},
        {"FailedBesideAnEarlierPdf",
         1,
         700,
         {"Elapsed time      : 00:00:01", "Output file       : Not available.",
          "Shrinked to       : 0 %", "Speed             : 0.00 MB/sec",
          "FAILED: File I/O error: No space left on device"},
         QStringLiteral("FAILED: File I/O error: No space left on device")},
        // A clock set back during the run counts as no time at all.
        {"ClockSetBack",
         -3600,
         1000,
         {"Elapsed time      : Less than a second.",
          "Output file       : " + pdf + " (1,000 bytes)", "Shrinked to       : 100 %",
          "Speed             : Too fast for me.", "NO ERRORS"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one path, so the PDF of the case before has to go, or "NoPdfAtItsPath"
        // would find the 2345 bytes of "Enlarged".
        QFile::remove(m_pdfPath);
        if (c.pdfSize >= 0) {
            WriteFileOfSize(m_pdfPath, c.pdfSize);
        }
        UseClock({kStart, kStart + c.elapsed});
        Open();
        LogPageAdded(m_log, QStringLiteral("/p.jpg"), 1000, 400);
        // Set after opening and before closing, which writes it as the last line. Empty means the
        // run went to its end. It is assigned in every pass, so no text carries over from the case
        // before.
        m_log.stoppedShort = c.stoppedShort;
        CloseBuildLog(m_log);
        const std::vector<std::string> lines = SummaryLines();
        // Has to be fatal, as the next check reads up to lines[12]. The 13 are three time lines,
        // three output lines, three counts, the closing line and the three blank lines between
        // them.
        ASSERT_EQ(lines.size(), 13u);
        EXPECT_EQ((std::vector<std::string>{lines[2], lines[4], lines[5], lines[6], lines[12]}),
                  c.expected);
    }
}

TEST_F(BuildLogTest, UsesTheUsersSeparators) {
    // Takes the place of the fixture's separators until the test ends.
    ScopedNumberSeparators comma({QStringLiteral("."), QStringLiteral(",")});
    UseClock({kStart, kStart + 1});
    Open();
    // 1234567 / 3000000 is 41.15 %, cut to 41,1.
    LogPageAdded(m_log, QStringLiteral("/p.jpg"), 3000000, 1234567);
    // Enough missing files for the count itself to need a thousands separator.
    for (int i = 0; i < 1233; ++i) {
        LogFileMissing(m_log, QStringLiteral("/m.jpg"));
    }
    LogPageAdded(m_log, QStringLiteral("/q.jpg"), 1, 1);
    WriteFileOfSize(m_pdfPath, 1000);
    CloseBuildLog(m_log);
    const QByteArray log = ReadFile(m_log.logPath);
    EXPECT_TRUE(log.contains("[OK] Page 1: /p.jpg (41,1 %)\r\n"));
    // The PDF has only 1000 bytes, so this speed can only come from the sources: 3000001 / 1048576
    // / 2 = 1.4305.
    EXPECT_TRUE(log.contains("Speed             : 1,43 MB/sec\r\n"));
    EXPECT_TRUE(log.contains("Files processed   : 2 (3.000.001 bytes)\r\n"));
    EXPECT_TRUE(log.contains("Files missing     : 1.233\r\n"));
}

TEST_F(BuildLogTest, CountsWithoutAFile) {
    // The folder does not exist, so the log file cannot be created. The run must go on all the
    // same, with its counters and end time kept up.
    m_pdfPath = m_dir.filePath(QStringLiteral("no such folder/album.pdf"));
    UseClock({kStart, kStart + 1});
    Open();
    EXPECT_FALSE(m_log.logFile);
    LogPageAdded(m_log, QStringLiteral("/p.jpg"), 1000, 400);
    LogFileMissing(m_log, QStringLiteral("/m.jpg"));
    LogFileSkipped(m_log, kSkippedUnsupportedType, QStringLiteral("/s.txt"));
    CloseBuildLog(m_log);
    EXPECT_EQ(m_log.pagesAdded, 1);
    EXPECT_EQ(m_log.filesMissing, 1);
    EXPECT_EQ(m_log.filesSkipped, 1);
    EXPECT_EQ(m_log.bytesRead, 1000);
    EXPECT_EQ(m_log.endTime, kStart + 1);
    EXPECT_FALSE(QFile::exists(m_log.logPath));
    EXPECT_FALSE(DeleteBuildLog(m_log));
}

TEST_F(BuildLogTest, OpenStartsAFreshRun) {
    UseClock({kStart});
    // Far longer than the new log, so that bytes left over from the old file would show in the
    // size check at the end.
    WriteFileOfSize(MakeLogFileName(m_pdfPath), 100000);
    Open();
    LogPageAdded(m_log, QStringLiteral("/p.jpg"), 1000, 400);
    LogFileMissing(m_log, QStringLiteral("/m.jpg"));
    LogFileSkipped(m_log, kSkippedUnsupportedType, QStringLiteral("/s.txt"));
    CloseBuildLog(m_log);
    Open();
    EXPECT_EQ(m_log.pagesAdded, 0);
    EXPECT_EQ(m_log.filesMissing, 0);
    EXPECT_EQ(m_log.filesSkipped, 0);
    EXPECT_EQ(m_log.bytesRead, 0);
    // The old file is replaced, not appended to.
    EXPECT_TRUE(ReadFile(m_log.logPath).startsWith("duzere 1.0.46 (x64)\r\n"));
    EXPECT_LT(ReadFile(m_log.logPath).size(), 1000);
}

TEST_F(BuildLogTest, ItemLinesReachTheDiskAtOnce) {
    UseClock({kStart});
    Open();
    LogFileMissing(m_log, QStringLiteral("/m.jpg"));
    // Read while the log is still open, so the line must have been flushed by the call that wrote
    // it and not by closing.
    EXPECT_TRUE(ReadFile(m_log.logPath).endsWith("\r\n\r\n[ERR] /m.jpg is missing !\r\n"));
}

TEST_F(BuildLogTest, VanishedSourceNeitherShrinksTheTotalNorDividesByZero) {
    UseClock({kStart});
    Open();
    LogPageAdded(m_log, QStringLiteral("/p.jpg"), 1000, 400);
    // A size of -1 stands for a source whose size could not be had. The page counts, but adds 0 to
    // the total, which would otherwise fall to 999.
    LogPageAdded(m_log, QStringLiteral("/gone.jpg"), -1, 400);
    LogPageAdded(m_log, QStringLiteral("/empty.jpg"), 0, 400);
    EXPECT_EQ(m_log.pagesAdded, 3);
    EXPECT_EQ(m_log.bytesRead, 1000);
    const QByteArray log = ReadFile(m_log.logPath);
    EXPECT_TRUE(log.contains("[OK] Page 2: /gone.jpg (0 %)\r\n"));
    EXPECT_TRUE(log.contains("[OK] Page 3: /empty.jpg (0 %)\r\n"));
}

TEST_F(BuildLogTest, DeleteRemovesTheLog) {
    UseClock({kStart});
    Open();
    ASSERT_TRUE(QFile::exists(m_log.logPath));
    // Still open: the file is closed first.
    EXPECT_TRUE(DeleteBuildLog(m_log));
    EXPECT_FALSE(QFile::exists(m_log.logPath));
    EXPECT_FALSE(m_log.logFile);
}

// The disk is full from the start: a child process may not grow any file.
TEST_F(BuildLogTest, LogThatNothingReachesIsNotLeftEmpty) {
    UseClock({kStart});
    // What the lambda does to m_log stays in the child process, so the counters are judged there
    // and come back as its result. The disk is shared, so the parent can check that no empty log
    // is left.
    const ChildResult run = RunWithFileSizeLimit(0, [&] {
        Open();
        LogPageAdded(m_log, QStringLiteral("/p.jpg"), 1000, 400);
        LogFileMissing(m_log, QStringLiteral("/m.jpg"));
        CloseBuildLog(m_log);
        // The run counts as ever.
        return m_log.pagesAdded == 1 && m_log.filesMissing == 1;
    });
    EXPECT_EQ(run, ChildResult::Succeeded);
    EXPECT_FALSE(QFile::exists(MakeLogFileName(m_pdfPath)));
}

TEST_F(BuildLogTest, RunsOfOnePdfTakeTurns) {
    const QString logPath = MakeLogFileName(m_pdfPath);
    BuildLogLock first;
    // An empty callback means a single try. Taking the lock also creates the file if there is
    // none.
    ASSERT_EQ(first.acquire(logPath, {}), BuildLogLock::Outcome::Locked);
    EXPECT_TRUE(QFile::exists(logPath));

    // Without waiting, or waiting until told to stop.
    BuildLogLock second;
    EXPECT_EQ(second.acquire(logPath, {}), BuildLogLock::Outcome::Busy);
    int tries = 0;
    // The callback is asked after each failed try, and false ends the wait: it gives true at 1 and
    // 2 and false at 3, hence three calls.
    EXPECT_EQ(second.acquire(logPath, [&] { return ++tries < 3; }), BuildLogLock::Outcome::Busy);
    EXPECT_EQ(tries, 3);

    // The first run ends, and removes its log as it goes: the waiting run
    // locks the log that the name then has, not the one that was removed.
    EXPECT_EQ(second.acquire(logPath,
                             [&] {
                                 // Removed while still locked, then released. A waiting run that
                                 // had opened the old file could now lock it although it no longer
                                 // has a name.
                                 QFile::remove(logPath);
                                 first.release();
                                 return true;
                             }),
              BuildLogLock::Outcome::Locked);
    EXPECT_TRUE(QFile::exists(logPath));
    BuildLogLock third;
    // Busy here proves that the second lock sits on the file now under that name; a lock on the
    // removed file would let the third run in.
    EXPECT_EQ(third.acquire(logPath, {}), BuildLogLock::Outcome::Busy);

    // A run that stops before its log opens removes only a file it made.
    second.removeIfMadeHere();
    EXPECT_FALSE(QFile::exists(logPath));
    second.release();
    // This file is there before the third lock is taken, so it was not made by it and must
    // survive. The ten bytes also show that locking does not truncate.
    WriteFileOfSize(logPath, 10);
    ASSERT_EQ(third.acquire(logPath, {}), BuildLogLock::Outcome::Locked);
    third.removeIfMadeHere();
    EXPECT_EQ(ReadFile(logPath), QByteArray(10, 'x'));

    BuildLogLock nowhere;
    // Where no file can be created there is nothing to lock. That is an outcome of its own,
    // distinct from Busy, which means that another run holds the log.
    EXPECT_EQ(nowhere.acquire(Path(QStringLiteral("no such folder/a.pdf.log")), {}),
              BuildLogLock::Outcome::Unlocked);
}

TEST(LogFileNameTest, AppendsLogToThePdfName) {
    // The suffix is added to the whole name and replaces no extension. The dotted folder and the
    // mixed slashes make sure that the rest of the path stays as it is.
    const char* const cases[][2] = {
        {"album.pdf", "album.pdf.log"},
        {"album", "album.log"},
        {"/home/u/photos/album.pdf", "/home/u/photos/album.pdf.log"},
        {"C:\\Users\\u\\album.pdf", "C:\\Users\\u\\album.pdf.log"},
        {"/home/u/my.folder/album", "/home/u/my.folder/album.log"},
        {"C:\\Users/u\\mixed/album.pdf", "C:\\Users/u\\mixed/album.pdf.log"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MakeLogFileName(QString::fromUtf8(c[0])), QString::fromUtf8(c[1]));
    }
}

TEST(LocaleDateMaskTest, FollowsTheDateOrder) {
    const QString dash = QStringLiteral("-");
    const QString dotBlank = QStringLiteral(". ");
    // Without a date order the whole default mask is used, and the given dash is ignored. With an
    // order but no separator, only the separator falls back to a slash.
    EXPECT_EQ(LocaleDateMask(std::nullopt, dash), QStringLiteral("%dd/%mm/%yy"));
    EXPECT_EQ(LocaleDateMask(QStringLiteral("0"), dash), QStringLiteral("%mm-%dd-%yy"));
    EXPECT_EQ(LocaleDateMask(QStringLiteral("1"), std::nullopt), QStringLiteral("%dd/%mm/%yy"));
    EXPECT_EQ(LocaleDateMask(QStringLiteral("2"), dotBlank), QStringLiteral("%yy. %mm. %dd"));
    // An order other than 0, 1 or 2 gives an empty mask, for which FormatLogTime returns an empty
    // text.
    EXPECT_EQ(LocaleDateMask(QStringLiteral("yMd?"), dash), QString());
}

TEST(LogTimeTest, FillsTheMaskFields) {
    // 2009-01-02 03:04:05
    const int64_t t = 1230865445;
    EXPECT_EQ(FormatLogTime(t, QStringLiteral("%dd/%mm/%yy %hh:%ii:%ss")),
              QStringLiteral("02/01/09 03:04:05"));
    // A doubled percent sign is no escape: the first is copied and the second starts %mm, giving
    // "%01". A single %d and the unknown %x are copied as they stand.
    EXPECT_EQ(FormatLogTime(t, QStringLiteral("%yy%%mm%d %x")), QStringLiteral("09%01%d %x"));
    EXPECT_EQ(FormatLogTime(t, QString()), QString());
    EXPECT_EQ(FormatLogTime(0, QStringLiteral("%dd.%mm.%yy")), QStringLiteral("01.01.70"));
}

} // namespace
