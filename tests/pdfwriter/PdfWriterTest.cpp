#include "PdfWriterTest.h"

#include "pdfwriter/PdfWriter.h"

#include <algorithm>

#include <unistd.h>

namespace fs = std::filesystem;

PdfClockReading FixedClockReading() {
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

void PdfWriterTest::SetUp() {
    pdf_Reset();
    pdf_SetClockForTesting(FixedClockReading);
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    std::replace(name.begin(), name.end(), '/', '_');
    folder = fs::temp_directory_path() / ("duzere-pdfwriter-" + std::to_string(::getpid())) / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
}

void PdfWriterTest::TearDown() {
    pdf_SetClockForTesting({});
    pdf_FailAllocationForTesting(0);
    pdf_SetFileSizeLimitForTesting(0);
    pdf_Reset();
    if (!HasFailure()) {
        fs::remove_all(folder);
    }
}

std::string PdfWriterTest::PathFor(const std::string& name) const {
    return (folder / name).string();
}
