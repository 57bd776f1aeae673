/*
 * Supplies the local time as calendar fields with an offset from UTC, and turns such a reading
 * into the text of a PDF date. Readings come from the replaceable clock held in testClock when one
 * is set, otherwise from the system. Formatting uses only the reading it is given, so a fixed
 * reading always yields the same text.
 */
#include "pdfwriter/PdfClock.h"

#include <cstdlib>
#include <ctime>
#include <utility>

namespace {

std::function<PdfClockReading()> testClock;

PdfClockReading ReadSystemClock() {
    PdfClockReading reading;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#if defined(_WIN32)
    if (localtime_s(&local, &now) != 0) {
        return reading;
    }
    // Both values are seconds to add to local time to reach UTC, so the sign is flipped below:
    // -3600 and a daylight shift of -3600 give +120 minutes.
    long bias = 0;
    long daylightBias = 0;
    if (_get_timezone(&bias) == 0 && _get_dstbias(&daylightBias) == 0) {
        // The offset in force now, daylight shift included.
        const long seconds = bias + (local.tm_isdst > 0 ? daylightBias : 0);
        reading.hasTimeZone = true;
        reading.offsetMinutesEastOfUtc = static_cast<int>(-seconds / 60);
    }
#else
    if (localtime_r(&now, &local) == nullptr) {
        return reading;
    }
    reading.hasTimeZone = true;
    // tm_gmtoff is in seconds east and already includes daylight time: 19800 becomes 330.
    reading.offsetMinutesEastOfUtc = static_cast<int>(local.tm_gmtoff / 60);
#endif
    reading.year = local.tm_year + 1900;
    reading.month = local.tm_mon + 1;
    reading.day = local.tm_mday;
    reading.hour = local.tm_hour;
    reading.minute = local.tm_min;
    reading.second = local.tm_sec;
    return reading;
}

// Pads with zeros but never cuts: 7 at width 2 gives "07", while a longer number is written whole.
// The sign is dropped.
void AppendDigits(std::string& out, int value, int width) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (static_cast<int>(digits.size()) < width) {
        digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
    }
    out += digits;
}

} // namespace

// An empty function brings the system clock back.
void pdf_SetClockForTesting(std::function<PdfClockReading()> clock) {
    testClock = std::move(clock);
}

PdfClockReading ipf_ReadClock() {
    return testClock ? testClock() : ReadSystemClock();
}

std::string ipf_FormatCreationDate(const PdfClockReading& reading) {
    std::string date;
    AppendDigits(date, reading.year, 4);
    AppendDigits(date, reading.month, 2);
    AppendDigits(date, reading.day, 2);
    AppendDigits(date, reading.hour, 2);
    AppendDigits(date, reading.minute, 2);
    AppendDigits(date, reading.second, 2);
    if (reading.hasTimeZone) {
        const int offset = reading.offsetMinutesEastOfUtc;
        date += offset > 0 ? '+' : '-';
        // The sign is already written, so hours and minutes come from the absolute value: -210
        // gives -03'30.
        AppendDigits(date, std::abs(offset) / 60, 2);
        date += '\'';
        AppendDigits(date, std::abs(offset) % 60, 2);
    }
    return date;
}
