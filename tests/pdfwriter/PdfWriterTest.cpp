/*
 * Surrounds each writer test with a reset, a fixed clock and a folder of its own, and reads data
 * blocks back from wherever the writer keeps them. SetUp makes the folder before spooling is
 * pointed at it, and TearDown restores the testing switches and resets the writer before deleting
 * anything. A failed test keeps its folder.
 */
#include "PdfWriterTest.h"

#include "FixedClock.h"
#include "pdfwriter/PdfDocument.h"
#include "pdfwriter/PdfWriter.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

void PdfWriterTest::SetUp() {
    pdf_Reset();
    pdf_SetClockForTesting(testsupport::FixedClock);
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    std::replace(name.begin(), name.end(), '/', '_');
    // The process id level keeps test processes running at once apart, and is shared by the tests
    // of one process.
    folder = fs::temp_directory_path() / ("duzere-pdfwriter-" + std::to_string(::getpid())) / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    SpoolForTheSuite();
}

void PdfWriterTest::SpoolForTheSuite() {
    const std::string mode = SuiteSpoolMode();
    if (mode.empty()) {
        return;
    }
    pdf_DisableUnnamedFilesForTesting(mode == "named");
    pdf_SetSpoolFolder(folder.string());
}

std::string SuiteSpoolMode() {
    const char* mode = std::getenv("DUZERE_PDF_TEST_SPOOL");
    return mode == nullptr ? std::string() : std::string(mode);
}

void PdfWriterTest::TearDown() {
    pdf_SetClockForTesting({});
    pdf_FailAllocationForTesting(0);
    pdf_SetFileSizeLimitForTesting(0);
    pdf_DisableUnnamedFilesForTesting(false);
    pdf_DisableCopyOffloadForTesting(false);
    pdf_SetHeldFileLimitForTesting(-1);
    pdf_SetSaveHookForTesting({});
    pdf_Reset();
    if (!HasFailure()) {
        fs::remove_all(folder);
        // The process's folder goes too once no failed test's files are kept in it.
        std::error_code notEmpty;
        // Removes only an empty folder; while other tests' folders remain, the error goes into the
        // code instead of being thrown.
        fs::remove(folder.parent_path(), notEmpty);
    }
}

std::string PdfWriterTest::PathFor(const std::string& name) const {
    return (folder / name).string();
}

// Looks in memory first, then in a held file, then in the spool. An empty result means either an
// empty block or a failed read.
testsupport::Bytes BlockBytes(const PdfDataBlock& block) {
    if (block.bytes) {
        return testsupport::Bytes(block.bytes.get(), block.bytes.get() + block.size);
    }
    testsupport::Bytes bytes(static_cast<size_t>(std::max<int64_t>(block.size, 0)));
    if (block.heldFile) {
        // A short read counts as failure, so partial bytes are not returned.
        if (::pread(block.heldFile->descriptor(), bytes.data(), bytes.size(), block.heldOffset) !=
            static_cast<ssize_t>(bytes.size())) {
            return {};
        }
        return bytes;
    }
    const PdfSpool* spool = ipf_Document().spool.get();
    if (block.spoolOffset < 0 || spool == nullptr ||
        ::pread(spool->descriptor(), bytes.data(), bytes.size(), block.spoolOffset) !=
            static_cast<ssize_t>(bytes.size())) {
        return {};
    }
    return bytes;
}
