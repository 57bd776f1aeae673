/*
 * Fills a clock reading with constants; the offset is in minutes, so 60 stands for one hour.
 */
#include "FixedClock.h"

namespace testsupport {

PdfClockReading FixedClock() {
    PdfClockReading reading;
    reading.year = 2024;
    reading.month = 3;
    reading.day = 5;
    reading.hour = 14;
    reading.minute = 7;
    reading.second = 9;
    reading.hasTimeZone = true;
    reading.offsetMinutesEastOfUtc = 60;
    return reading;
}

} // namespace testsupport
