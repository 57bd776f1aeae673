/*
 * Pins the text and values of the number and date helpers: two-decimal forms, rounding, parsing,
 * unit conversion and the creation date. Most tests are tables of inputs with exact expected
 * results, and they call the helpers directly without building a document. The locale and the
 * clock are shared by the whole process, so one test restores the locale when done and another
 * sets the clock before reading it.
 */
#include "pdfwriter/PdfNumber.h"
#include "pdfwriter/PdfClock.h"
#include "pdfwriter/PdfWriter.h"

#include "Prerequisites.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

namespace {

TEST(PdfNumberTest, TwoDecimals) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.0f, "0.00"},
        {-0.0f, "0.00"},
        {-0.004f, "0.00"}, // rounds to a zero, written without sign
        {2.5f, "2.50"},
        {841.89f, "841.89"},
        {-28.346457f, "-28.35"},
        {0.125f, "0.12"}, // an exact tie rounds to even
        {0.375f, "0.38"},
        {1234567.0f, "1234567.00"}, // no thousands separators
        {std::numeric_limits<float>::quiet_NaN(), "0.00"},
        {std::numeric_limits<float>::infinity(), "0.00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ipf_TwoDecimals(c.value), c.text) << c.value;
    }
}

TEST(PdfNumberTest, RoundedTiesToEven) {
    // Halves go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. NaN gives 0.
    const struct {
        float value;
        int64_t rounded;
    } cases[] = {{2.5f, 2}, {3.5f, 4}, {-2.5f, -2}, {99.99999f, 100}, {0.49f, 0}, {NAN, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(ipf_Rounded(c.value), c.rounded) << c.value;
    }
}

TEST(PdfNumberTest, ParseNumberReadsFromTheStart) {
    // Reading stops at the first character that does not fit, so "12pt" gives 12, and text without
    // a leading number gives 0. "inf" counts as such text, although strtof() would accept it.
    const struct {
        const char* text;
        float value;
    } cases[] = {{"595.28", 595.28f}, {" 12.5", 12.5f}, {"+7", 7.0f},
                 {"-3.25", -3.25f},   {"12pt", 12.0f},  {"abc", 0.0f},
                 {"", 0.0f},          {"inf", 0.0f},    {".5", 0.5f}};
    for (const auto& c : cases) {
        EXPECT_EQ(ipf_ParseNumber(c.text), c.value) << c.text;
    }
}

// The forms must not follow a locale with a decimal comma.
TEST(PdfNumberTest, FormsIgnoreTheLocale) {
    // Copied into a string because a later setlocale() may overwrite the text behind the returned
    // pointer.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "fr_FR.UTF-8") == nullptr) {
        DUZERE_PREREQUISITE_MISSING("no French locale on this machine");
    }
    // Without a decimal comma in force, the two checks below would prove nothing.
    EXPECT_EQ(std::string(std::localeconv()->decimal_point), ",");
    EXPECT_EQ(ipf_TwoDecimals(1234.5f), "1234.50");
    EXPECT_EQ(ipf_ParseNumber("595.28"), 595.28f);
    std::setlocale(LC_ALL, previous.c_str());
}

TEST(PdfNumberTest, UnitConversions) {
    EXPECT_EQ(ipf_TwoDecimals(pdf_PointsToMillimetres(595)), "209.90");
    EXPECT_FLOAT_EQ(pdf_MillimetresToPoints(10), 28.346457f);
    EXPECT_FLOAT_EQ(pdf_MillimetresToPoints(pdf_PointsToMillimetres(100)), 100.0f);
}

TEST(PdfClockTest, CreationDateWithAndWithoutZone) {
    // The sign is split off before hours and minutes are worked out: -90 is 1 hour 30 behind,
    // written -01'30. A zero offset takes the minus sign, and without a zone the offset of 60 is
    // ignored.
    const struct {
        bool hasTimeZone;
        int offset;
        const char* text;
    } cases[] = {
        {true, -300, "20240305140709-05'00"}, {true, 330, "20240305140709+05'30"},
        {true, 0, "20240305140709-00'00"},    {true, -90, "20240305140709-01'30"},
        {true, 840, "20240305140709+14'00"},  {false, 60, "20240305140709"},
    };
    for (const auto& c : cases) {
        PdfClockReading reading{2024, 3, 5, 14, 7, 9, c.hasTimeZone, c.offset};
        EXPECT_EQ(ipf_FormatCreationDate(reading), c.text);
    }
    const PdfClockReading early{987, 1, 2, 3, 4, 5, false, 0};
    EXPECT_EQ(ipf_FormatCreationDate(early), "09870102030405");
}

TEST(PdfClockTest, SystemClockGivesLocalTimeAndZone) {
    // An empty clock selects the system time, whatever an earlier test installed.
    pdf_SetClockForTesting({});
    const PdfClockReading reading = ipf_ReadClock();
    EXPECT_GE(reading.year, 2024);
    EXPECT_GE(reading.month, 1);
    EXPECT_LE(reading.month, 12);
    EXPECT_TRUE(reading.hasTimeZone);
    EXPECT_LE(std::abs(reading.offsetMinutesEastOfUtc), 14 * 60);
}

} // namespace
