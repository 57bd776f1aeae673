#pragma once

// The fixture of the writer's tests: a fixed clock and a folder of its own for
// each test. The fixtures made in memory, the files on disk and the outside
// readers come from the shared test support.

#include "pdfwriter/PdfTesting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// 5 March 2024, 14:07:09, one hour east of UTC.
PdfClockReading FixedClockReading();

// Resets the writer, fixes its clock and gives each test its own folder.
class PdfWriterTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    std::string PathFor(const std::string& name) const;

    std::filesystem::path folder;
};
