#pragma once

// The one way the tests run the outside PDF readers. Each tool is looked for
// once, when the build is configured; a test that needs one declares it with
// DUZERE_NEEDS_PDF_TOOLS, which skips the test when it is missing, or fails it
// under CI (see Prerequisites.h).

#include "Prerequisites.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace testsupport {

enum class PdfTool { Qpdf, Pdfinfo, Pdftoppm, Pdftotext, Mutool };

const char* PdfToolName(PdfTool tool);
// Where the build's configuration found the tool; empty when it did not.
std::string PdfToolPath(PdfTool tool);
// Empty when every one of the tools was found, otherwise a message naming the
// missing ones.
std::string MissingPdfTools(std::initializer_list<PdfTool> tools);

struct ToolRun {
    int exitCode = -1; // -1 when the tool did not run or did not end normally
    std::string out;
    std::string err;
};

// Runs the tool without a shell, in the C locale, and waits for it (two
// minutes at most). Anything short of a normal end fails the current test,
// and so does a missing tool: the test should have declared it.
ToolRun RunPdfTool(PdfTool tool, const std::vector<std::string>& arguments);

} // namespace testsupport

// Skips the current test, or fails it under CI, unless every one of the tools
// is installed. Use it in a test body or SetUp(), as GTEST_SKIP().
#define DUZERE_NEEDS_PDF_TOOLS(...)                                                                \
    do {                                                                                           \
        const std::string duzereMissingTools_ = ::testsupport::MissingPdfTools({__VA_ARGS__});     \
        if (!duzereMissingTools_.empty()) {                                                        \
            DUZERE_PREREQUISITE_MISSING(duzereMissingTools_);                                      \
        }                                                                                          \
    } while (false)
