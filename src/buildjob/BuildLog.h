#pragma once

#include "settings/Settings.h"

#include <QFile>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The plain-text log written beside each PDF, and the run counters the build
// job reads afterwards. Lines end with CR LF; text is UTF-8.

struct BuildLogState {
    QString logPath;
    QString pdfPath;
    std::unique_ptr<QFile> logFile; // none when the file could not be created
    int64_t startTime = 0;          // local time in seconds, see LocalClockSeconds
    int64_t endTime = 0;
    int64_t pagesAdded = 0;
    int64_t filesMissing = 0;
    int64_t filesSkipped = 0;
    int64_t bytesRead = 0; // sum of the source sizes of the pages added
    // The files skipped or missing, in list order, each with its reason in a
    // few words ("not found", "not a supported image"), for a terminal to name.
    std::vector<std::pair<QString, QString>> filesLeftOut;
    // Why the PDF was not saved ("CANCELLED", "FAILED: <reason>"): the
    // summary's last line then, with no output file. Empty for a build that
    // saved its PDF.
    QString stoppedShort;

    // The clock read at open and close; LocalClockSeconds when empty. Kept by
    // OpenBuildLog so that tests can fix the times of a whole log.
    std::function<int64_t()> clock;
    // The date mask of the summary; LocaleDateMask() at the close when empty.
    std::optional<QString> dateMask;
};

// Runs of the program that write one PDF take turns: each holds a lock on the
// PDF's log file from before the log opens until the run ends, so that two
// runs never write one log at once and the log beside a PDF is its own.
class BuildLogLock {
  public:
    enum class Outcome {
        Locked,
        Busy,     // another run holds the lock
        Unlocked, // no lock can be had here (no file, or a system without locks)
    };

    BuildLogLock() = default;
    BuildLogLock(const BuildLogLock&) = delete;
    BuildLogLock& operator=(const BuildLogLock&) = delete;
    ~BuildLogLock() { release(); }

    // Takes the lock of the log at logPath, making an empty file when there
    // is none. While another run holds it, tries again as long as keepWaiting
    // (when given) returns true, else answers Busy at once.
    Outcome acquire(const QString& logPath, const std::function<bool()>& keepWaiting);
    // Removes the log file if acquire made it, for a run that stops before its
    // log opens.
    void removeIfMadeHere();
    void release();

  private:
    int m_descriptor = -1;
    bool m_madeHere = false;
    QString m_path;
};

// Reasons for LogFileSkipped.
inline constexpr int kSkippedUnsupportedType = 1;
inline constexpr int kSkippedJpegNotStored = 2;
// An image beyond the imaging layer's pixel limit.
inline constexpr int kSkippedTooLarge = 3;
// A 12-bit JPEG, which the system's libjpeg cannot decode.
inline constexpr int kSkippedUndecodableJpeg = 4;
// A HEIC or AVIF file whose decoder the system's libheif lacks.
inline constexpr int kSkippedNoHeicDecoder = 5;
inline constexpr int kSkippedNoAvifDecoder = 6;

// The local date and time now as seconds since 1970-01-01 00:00:00, the local
// time taken as if it were UTC.
int64_t LocalClockSeconds();

// The log's name: the PDF's own name with ".log" appended, in the PDF's folder
// ("album.pdf" gives "album.pdf.log", "album" gives "album.log"). Both "/" and
// "\" separate folders.
QString MakeLogFileName(const QString& pdfPath);

// Stores both paths, creates the log file anew (replacing one of that name),
// sets the start time, zeroes the counters and writes the header with the
// settings in force. A log that cannot be created leaves logFile empty; the
// counters count all the same.
void OpenBuildLog(BuildLogState& log, const Settings& settings, const QString& creatorText,
                  const QString& pdfPath, const QString& logPath);

void LogFileMissing(BuildLogState& log, const QString& path);

// reason: kSkippedUnsupportedType, kSkippedJpegNotStored, kSkippedTooLarge,
// kSkippedUndecodableJpeg, kSkippedNoHeicDecoder or kSkippedNoAvifDecoder.
void LogFileSkipped(BuildLogState& log, int reason, const QString& path);

// A warning that the imaging libraries gave while the file at path was made
// into a page, such as a damaged colour profile; counted nowhere.
void LogLibraryMessage(BuildLogState& log, const QString& path, const QString& message);

// sourceSize is the size of the image file, encodedSize that of the data that
// went into the PDF. A note, when given, follows the line's usual text after
// " - ".
void LogPageAdded(BuildLogState& log, const QString& path, int64_t sourceSize, int64_t encodedSize,
                  const QString& note = {});

// Sets the end time, writes the summary (reading the size of the file at
// pdfPath now, unless the build stopped short) and closes the file. Counters
// and paths stay readable.
void CloseBuildLog(BuildLogState& log);

// Deletes the file named logPath, closing it first if it is still open.
// Returns whether a file was removed.
bool DeleteBuildLog(BuildLogState& log);

// The date mask of the user's locale, from its short-date order and separator.
QString LocaleDateMask();
// The mask for a given order code ("0" month-day-year, "1" day-month-year, "2"
// year-month-day) and separator: "%dd/%mm/%yy" when the order is unknown, "/"
// in place of an unknown separator, empty for any other order.
QString LocaleDateMask(const std::optional<QString>& order,
                       const std::optional<QString>& separator);

// `seconds` (counted as UTC) through a mask of "%dd" day, "%mm" month, "%yy"
// two-digit year, "%hh" hour, "%ii" minutes and "%ss" seconds, each two digits;
// other characters are copied.
QString FormatLogTime(int64_t seconds, const QString& mask);
