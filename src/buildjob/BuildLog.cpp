/*
 * Writes the text log that accompanies one PDF build and, on Unix, uses the log file itself as a
 * lock between runs. OpenBuildLog resets the shared BuildLogState and writes the settings header,
 * the Log functions add a line per event, and CloseBuildLog turns the gathered counters into the
 * closing summary. Text reaches the disk through Write, which does nothing when no file is open,
 * so a build goes on and its counters stay right without a log. Times are carried as local
 * wall-clock seconds and turned into text by FormatLogTime with a mask.
 */
#include "buildjob/BuildLog.h"

#include "buildjob/PageGeometry.h"
#include "filelist/NumberFormat.h"
#include "imaging/ImageFileReader.h"
#include "platform/Locale.h"

#include <QDateTime>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <thread>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Serves clock times and durations alike: an elapsed time of 3725 seconds comes out as 01:02:05.
const QString kTimeMask = QStringLiteral("%hh:%ii:%ss");
// Counts how often acquire opens the file afresh, not how long it waits for a lock that is held.
constexpr int kLockAttempts = 100;
// The pause between two polls of a held lock, and so roughly the delay before a change in
// keepWaiting's answer is noticed.
constexpr std::chrono::milliseconds kLockRetryPause{50};

// Each piece goes to the disk at once, so that a run that ends on a fatal
// error leaves everything written so far.
void Write(BuildLogState& log, const QStringList& lines) {
    if (!log.logFile) {
        return;
    }
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += line.toUtf8();
        // The file is opened without Qt's text mode, so these two bytes end the line on every
        // platform.
        bytes += "\r\n";
    }
    log.logFile->write(bytes);
    // On a full disk nothing may reach the file: the run goes on as without a
    // log rather than leave an empty one behind.
    if (!log.logFile->flush() && QFileInfo(log.logPath).size() == 0) {
        // Closes the file before it is removed, and the null pointer turns later writes into
        // no-ops. A log that already holds text is kept, and later lines are still tried.
        log.logFile.reset();
        QFile::remove(log.logPath);
    }
}

// A clock set in the state replaces the real one. It has to count the way LocalClockSeconds does,
// because the stamps are formatted without any further time zone shift.
int64_t Now(const BuildLogState& log) {
    return log.clock ? log.clock() : LocalClockSeconds();
}

QString TrueFalse(int64_t flag) {
    return flag != 0 ? QStringLiteral("True") : QStringLiteral("False");
}

// Formats count from 1, so 3 gives "Letter". A value outside 1 to 5 gives an empty name, and the
// header line is then written with nothing after the equals sign.
QString PaperFormatName(int64_t paperFormat) {
    static const char* const names[] = {"A4", "A3", "Letter", "Legal", "Paperless"};
    return paperFormat >= 1 && paperFormat <= 5 ? QString::fromLatin1(names[paperFormat - 1])
                                                : QString();
}

QString StartupModeName(int64_t pdfStartup) {
    static const char* const names[] = {"Fit page", "Fit width", "True size", "Full screen"};
    return pdfStartup >= 1 && pdfStartup <= 4 ? QString::fromLatin1(names[pdfStartup - 1])
                                              : QString();
}

// An empty result makes HeaderLines leave the whole line out, unlike the paper and startup names,
// whose lines are written regardless.
QString TransparencyModeName(int64_t mode) {
    if (mode == 2) {
        return QStringLiteral("White");
    }
    return mode == 3 ? QStringLiteral("Kept (soft mask)") : QString();
}

QStringList HeaderLines(const Settings& settings, const QString& creatorText) {
    // Orientation, enlarging, aspect ratio and margin are listed only when the format has a paper
    // text; the format's own name is listed either way.
    const bool paper = PaperFormatText(settings.PaperFormat).size() > 0;
    QStringList lines{creatorText, QString()};
    lines << (settings.JpgCompression != 0
                  ? QStringLiteral("Image compression = JPG (quality: %1)").arg(settings.JpgQuality)
                  : QStringLiteral("Image compression = PNG (lossless)"));
    lines << QStringLiteral("Resizing = %1 %").arg(settings.ImageScaling);
    if (settings.ResizeOnlyIfWider > 0) {
        lines << QStringLiteral("Resize only if width > %1").arg(settings.ResizeOnlyIfWider);
    }
    if (paper) {
        lines << QStringLiteral("Orientation = ") + (settings.PaperOrientation == 1
                                                         ? QStringLiteral("Portrait")
                                                         : QStringLiteral("Landscape"));
    }
    lines << QStringLiteral("Paper format = ") + PaperFormatName(settings.PaperFormat);
    lines << QStringLiteral("Startup mode = ") + StartupModeName(settings.PdfStartup);
    if (paper) {
        lines << QStringLiteral("Enlarge to fit page if smaller = ") +
                     TrueFalse(settings.EnlargeToFit);
        lines << QStringLiteral("Keep original image aspect ratio = ") +
                     TrueFalse(settings.KeepAspect);
        // No margin, the old page, names nothing, so that its logs stay as
        // they were.
        if (settings.PageMargin != 0) {
            lines << QStringLiteral("Page margin = %1 mm").arg(settings.PageMargin);
        }
    }
    if (settings.JpgNoRecompression != 0) {
        lines << QStringLiteral("JPG storing mode is enabled");
    }
    // Black, the old behaviour, names nothing, so that its logs stay as they
    // were.
    if (const QString mode = TransparencyModeName(settings.TransparencyMode); !mode.isEmpty()) {
        lines << QStringLiteral("Transparency = ") + mode;
    }
    lines << QString();
    return lines;
}

// Returns -1 rather than 0 for a missing file, so that CloseBuildLog can tell it from an existing
// file of zero bytes.
int64_t FileSizeOrMissing(const QString& path) {
    const QFileInfo info(path);
    return info.exists() ? info.size() : -1;
}

} // namespace

// Adds the zone's offset to the epoch seconds, so that reading the sum as UTC shows local time:
// 12:00 UTC at an offset of 7200 seconds reads as 14:00. The value therefore jumps when daylight
// saving time changes, and is no true epoch time.
int64_t LocalClockSeconds() {
    const QDateTime now = QDateTime::currentDateTime();
    return now.toSecsSinceEpoch() + now.offsetFromUtc();
}

QString MakeLogFileName(const QString& pdfPath) {
    // Accepts either kind of slash. Without one both searches give -1, so the directory is empty
    // and the whole path is the file name.
    const qsizetype cut =
        std::max(pdfPath.lastIndexOf(QLatin1Char('/')), pdfPath.lastIndexOf(QLatin1Char('\\')));
    const QString directory = pdfPath.left(cut + 1);
    const QString file = pdfPath.mid(cut + 1);
    // The PDF's extension stays in the name: out/a.pdf gives out/a.pdf.log.
    return directory + file + QStringLiteral(".log");
}

// Must run before the other log calls, since it clears the counters and lists of an earlier run
// held in the same state. The clock and dateMask are left as the caller set them.
void OpenBuildLog(BuildLogState& log, const Settings& settings, const QString& creatorText,
                  const QString& pdfPath, const QString& logPath) {
    log.logFile.reset();
    log.logPath = logPath;
    log.pdfPath = pdfPath;
    log.startTime = Now(log);
    log.endTime = 0;
    log.pagesAdded = 0;
    log.filesMissing = 0;
    log.filesLeftOut.clear();
    log.filesSkipped = 0;
    log.bytesRead = 0;
    log.stoppedShort.clear();

    // The file is handed to the state only once it is open, which lets a null logFile mean "no
    // log" everywhere else. An existing file at this path is emptied.
    auto file = std::make_unique<QFile>(logPath);
    if (file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        log.logFile = std::move(file);
    }
    Write(log, HeaderLines(settings, creatorText));
}

void LogFileMissing(BuildLogState& log, const QString& path) {
    ++log.filesMissing;
    // Recorded whether or not a log file is open, so the list can be read from the state after the
    // run.
    log.filesLeftOut.emplace_back(path, QStringLiteral("not found"));
    Write(log, {QStringLiteral("[ERR] ") + path + QStringLiteral(" is missing !")});
}

// Builds two texts for one reason: a longer one for the log line and a short one for filesLeftOut.
// A reason that none of the branches names keeps the "unsupported file type" pair.
void LogFileSkipped(BuildLogState& log, int reason, const QString& path) {
    ++log.filesSkipped;
    QString why = QStringLiteral(" skipped, unsupported file type !");
    QString shortReason = QStringLiteral("not a supported image");
    if (reason == kSkippedJpegNotStored) {
        why = QStringLiteral(" skipped, unable to store this JPG file !");
        shortReason = QStringLiteral("the JPEG file cannot be read whole");
    } else if (reason == kSkippedTooLarge) {
        why = QStringLiteral(" skipped, image too large !");
        shortReason = QStringLiteral("image too large");
    } else if (reason == kSkippedUndecodableJpeg) {
        why = QStringLiteral(" skipped, ") + imaging::UndecodableJpegNote() + QStringLiteral(" !");
        shortReason = imaging::UndecodableJpegNote();
    } else if (reason == kSkippedNoHeicDecoder || reason == kSkippedNoAvifDecoder) {
        shortReason = imaging::MissingDecoderNote(reason == kSkippedNoHeicDecoder
                                                      ? imaging::MissingDecoder::Heic
                                                      : imaging::MissingDecoder::Avif);
        why = QStringLiteral(" skipped, ") + shortReason + QStringLiteral(" !");
    }
    log.filesLeftOut.emplace_back(path, shortReason);
    Write(log, {QStringLiteral("[ERR] ") + path + why});
}

// Touches no counter, so warnings alone still let the log end with "NO ERRORS".
void LogLibraryMessage(BuildLogState& log, const QString& path, const QString& message) {
    // One line per message, whatever the library put in it.
    QString text = message;
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    Write(log, {QStringLiteral("[WRN] ") + path + QStringLiteral(": ") + text});
}

void LogPageAdded(BuildLogState& log, const QString& path, int64_t sourceSize, int64_t encodedSize,
                  const QString& note) {
    // Raised before the line is built, so the first page is numbered 1 and the number follows the
    // pages added, not the position in the list.
    ++log.pagesAdded;
    // A file that vanished after it was read reports -1; it must neither shrink
    // the total nor divide by zero.
    log.bytesRead += std::max<int64_t>(sourceSize, 0);
    // The encoded size as a percentage of the source: 50000 bytes from a 200000-byte file gives
    // 25.0. An empty or vanished source gives 0.0.
    const double ratio =
        sourceSize > 0 ? static_cast<double>(encodedSize) / static_cast<double>(sourceSize) * 100.0
                       : 0.0;
    Write(log,
          {QStringLiteral("[OK] Page ") + FormatThousands(log.pagesAdded) + QStringLiteral(": ") +
           path + QStringLiteral(" (") + FormatDecimal(ratio, 1) + QStringLiteral(" %)") +
           (note.isEmpty() ? QString() : QStringLiteral(" - ") + note)});
}

// Call it once the PDF has its final size and stoppedShort is set, because both are read here. The
// end time is stored even when there is no log file to finish.
void CloseBuildLog(BuildLogState& log) {
    log.endTime = Now(log);
    if (!log.logFile) {
        return;
    }
    // A clock set back (daylight saving time ending, a corrected clock) must
    // not give a negative time or a division by zero.
    const int64_t elapsed = std::max<int64_t>(log.endTime - log.startTime, 0);
    // A file at the PDF's path after a build that stopped short is not this
    // build's (an earlier PDF of that name, or none).
    const int64_t pdfSize =
        log.pagesAdded > 0 && log.stoppedShort.isEmpty() ? FileSizeOrMissing(log.pdfPath) : -1;
    const bool pdfWritten = pdfSize >= 0;
    double speed = 0.0;
    double sizeRatio = 0.0;
    if (log.bytesRead != 0) {
        const double bytes = static_cast<double>(log.bytesRead);
        // The added second keeps the divisor above zero: 10485760 bytes with an elapsed time of 4
        // give 10 / 5 = 2.00 MB/sec, where a MB is 1048576 bytes.
        speed = bytes / static_cast<double>(elapsed + 1) / 1048576.0;
        sizeRatio = pdfWritten ? static_cast<double>(pdfSize) / bytes * 100.0 : 0.0;
    }
    // A mask set in the state wins over the platform's date format.
    const QString mask = log.dateMask ? *log.dateMask : LocaleDateMask();
    auto stamp = [&](int64_t seconds) {
        return FormatLogTime(seconds, mask) + QLatin1Char(' ') + FormatLogTime(seconds, kTimeMask);
    };

    QStringList lines{QString()};
    lines << QStringLiteral("Start time        : ") + stamp(log.startTime);
    lines << QStringLiteral("End time          : ") + stamp(log.endTime);
    lines << (elapsed == 0
                  ? QStringLiteral("Elapsed time      : Less than a second.")
                  : QStringLiteral("Elapsed time      : ") + FormatLogTime(elapsed, kTimeMask));
    lines << QString();
    lines << (!pdfWritten
                  ? QStringLiteral("Output file       : Not available.")
                  : QStringLiteral("Output file       : ") + log.pdfPath + QStringLiteral(" (") +
                        FormatThousands(pdfSize) + QStringLiteral(" bytes)"));
    // A ratio of exactly 100, or the 0.0 that stands for no PDF or no bytes read, takes the second
    // wording.
    lines << (sizeRatio > 100.0 ? QStringLiteral("Enlarged to       : ")
                                : QStringLiteral("Shrinked to       : ")) +
                 FormatDecimal(sizeRatio, 1) + QStringLiteral(" %");
    lines << (elapsed == 0 ? QStringLiteral("Speed             : Too fast for me.")
                           : QStringLiteral("Speed             : ") + FormatDecimal(speed, 2) +
                                 QStringLiteral(" MB/sec"));
    lines << QString();
    lines << QStringLiteral("Files processed   : ") + FormatThousands(log.pagesAdded) +
                 QStringLiteral(" (") + FormatThousands(log.bytesRead) + QStringLiteral(" bytes)");
    lines << QStringLiteral("Files skipped     : ") + FormatThousands(log.filesSkipped);
    lines << QStringLiteral("Files missing     : ") + FormatThousands(log.filesMissing);
    lines << QString();
    // The reason for stopping takes the place of the verdict, so a run that stopped short never
    // claims "NO ERRORS", whatever its counters say.
    if (!log.stoppedShort.isEmpty()) {
        lines << log.stoppedShort;
    } else {
        lines << (log.filesSkipped + log.filesMissing > 0
                      ? QStringLiteral("!!! COMPLETED WITH ERRORS !!!")
                      : QStringLiteral("NO ERRORS"));
    }
    Write(log, lines);
    // Checked again because Write drops the file when a full disk left it empty.
    if (log.logFile) {
        log.logFile->close();
        log.logFile.reset();
    }
}

bool DeleteBuildLog(BuildLogState& log) {
    // Closed first, since Windows does not normally let an open file be removed. The result is
    // false when there is no path or nothing could be removed.
    log.logFile.reset();
    return !log.logPath.isEmpty() && QFile::remove(log.logPath);
}

#ifdef Q_OS_UNIX

// Locks the log file itself. Locked means this object holds it; Busy means another holder has it
// and keepWaiting is unset or returned false; Unlocked means no lock could be had, for instance
// because the file cannot be opened. With a keepWaiting that stays true, the call blocks until the
// holder lets go.
BuildLogLock::Outcome BuildLogLock::acquire(const QString& logPath,
                                            const std::function<bool()>& keepWaiting) {
    // flock belongs to each separate open of a file, so a lock still held by this object on the
    // same path would make the new attempt wait on itself.
    release();
    const QByteArray name = QFile::encodeName(logPath);
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        bool madeHere = true;
        // O_EXCL makes creation fail if the file exists, which is how madeHere is known for
        // certain. O_CLOEXEC keeps a program started later from inheriting the descriptor and
        // holding the lock on.
        int descriptor = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno == EEXIST) {
            madeHere = false;
            // flock needs no write access, so reading is enough, and the existing log's contents
            // are not touched.
            descriptor = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        }
        if (descriptor < 0) {
            if (errno == ENOENT && !madeHere) {
                continue; // removed between the two opens
            }
            return Outcome::Unlocked;
        }
        for (;;) {
            if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
                break;
            }
            // Saved at once, because keepWaiting and close may change errno before it is tested
            // again.
            const int error = errno;
            if (error == EINTR) {
                // A signal interrupted the call, which says nothing about the lock, so it is
                // retried without a pause or a question.
                continue;
            }
            if (error != EWOULDBLOCK || !keepWaiting || !keepWaiting()) {
                ::close(descriptor);
                return error == EWOULDBLOCK ? Outcome::Busy : Outcome::Unlocked;
            }
            std::this_thread::sleep_for(kLockRetryPause);
        }
        // The run that held the lock may have removed or replaced the file.
        struct stat held {};
        struct stat named {};
        // Device and inode show whether the path still leads to the locked file. A lock on a
        // removed file would guard nothing: the next run would create a new file under the same
        // name and lock that one too.
        if (::fstat(descriptor, &held) == 0 && ::stat(name.constData(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            // Keeping the descriptor open is what holds the lock, until release closes it.
            m_descriptor = descriptor;
            m_madeHere = madeHere;
            m_path = logPath;
            return Outcome::Locked;
        }
        ::close(descriptor);
    }
    // Reached when every attempt found the file removed or replaced under it.
    return Outcome::Unlocked;
}

// Has to come before release: once the descriptor is gone it does nothing. A log that was there
// before acquire is left in place.
void BuildLogLock::removeIfMadeHere() {
    if (m_descriptor >= 0 && m_madeHere) {
        QFile::remove(m_path);
    }
}

// Closing the descriptor gives up the lock but leaves the file. Repeated calls are harmless, as
// the descriptor is set to -1.
void BuildLogLock::release() {
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
        m_descriptor = -1;
    }
}

#else

// Without flock there is no locking: keepWaiting is not called and no file is created.
BuildLogLock::Outcome BuildLogLock::acquire(const QString&, const std::function<bool()>&) {
    return Outcome::Unlocked;
}

void BuildLogLock::removeIfMadeHere() {}

void BuildLogLock::release() {}

#endif

QString LocaleDateMask() {
    return LocaleDateMask(platform::LocaleShortDateOrder(), platform::LocaleDateSeparator());
}

// Builds the mask from the order codes "0", "1" and "2". Order "2" with separator "-" gives
// %yy-%mm-%dd. Without an order the fixed day-first mask is used and the separator is ignored.
QString LocaleDateMask(const std::optional<QString>& order,
                       const std::optional<QString>& separator) {
    if (!order) {
        return QStringLiteral("%dd/%mm/%yy");
    }
    const QString s = separator.value_or(QStringLiteral("/"));
    if (*order == QLatin1String("0")) {
        return QStringLiteral("%mm") + s + QStringLiteral("%dd") + s + QStringLiteral("%yy");
    }
    if (*order == QLatin1String("1")) {
        return QStringLiteral("%dd") + s + QStringLiteral("%mm") + s + QStringLiteral("%yy");
    }
    if (*order == QLatin1String("2")) {
        return QStringLiteral("%yy") + s + QStringLiteral("%mm") + s + QStringLiteral("%dd");
    }
    // An unknown order gives an empty mask, so the summary's stamps carry no date, only a space
    // and the time.
    return {};
}

QString FormatLogTime(int64_t seconds, const QString& mask) {
    // Read as UTC because the seconds already include the local offset; a conversion to local time
    // would add it twice.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    const QDate date = when.date();
    const QTime time = when.time();
    auto two = [](int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    const std::pair<QLatin1String, QString> fields[] = {
        {QLatin1String("%dd"), two(date.day())},        {QLatin1String("%mm"), two(date.month())},
        {QLatin1String("%yy"), two(date.year() % 100)}, {QLatin1String("%hh"), two(time.hour())},
        {QLatin1String("%ii"), two(time.minute())},     {QLatin1String("%ss"), two(time.second())},
    };
    QString text;
    qsizetype i = 0;
    // Walks the mask once and appends values straight to the result, so inserted text is never
    // searched for fields again.
    while (i < mask.size()) {
        bool matched = false;
        for (const auto& [field, value] : fields) {
            if (QStringView(mask).mid(i).startsWith(field)) {
                text += value;
                i += field.size();
                matched = true;
                break;
            }
        }
        if (!matched) {
            // Separators, and a percent sign that starts no known field, are copied as they stand.
            text += mask.at(i);
            ++i;
        }
    }
    return text;
}
