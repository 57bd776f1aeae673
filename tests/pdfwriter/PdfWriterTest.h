#pragma once

// The fixture of the writer's tests: a fixed clock and a folder of its own for
// each test. The fixtures made in memory, the files on disk and the outside
// readers come from the shared test support.

#include "Pixels.h"

#include "pdfwriter/PdfTesting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

struct PdfDataBlock;

// The suite runs with image data in memory, and again with it spooled to
// each test's folder: DUZERE_PDF_TEST_SPOOL=unnamed spools to a file without a
// name, =named as on a file system without such files. "" when not spooling.
std::string SuiteSpoolMode();

// The bytes of a data block of the document, in memory, in its spool or in
// the file held for it.
testsupport::Bytes BlockBytes(const PdfDataBlock& block);

// Resets the writer, fixes its clock and gives each test its own folder.
class PdfWriterTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // After a pdf_Reset: spools again as the suite's mode says.
    void SpoolForTheSuite();

    std::string PathFor(const std::string& name) const;

    std::filesystem::path folder;
};
