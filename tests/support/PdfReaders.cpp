/*
 * Runs qpdf and the outside renderers on a PDF and turns what they produce into a gtest verdict or
 * pixels in memory. Each rendering gets its own temporary folder, where the tool writes PPM files
 * that are parsed before the folder's destructor deletes them. A renderer that exits with an error
 * fails the current test and leaves the caller with an empty result.
 */
#include "PdfReaders.h"

#include "FileContents.h"
#include "PdfTools.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace testsupport {

namespace fs = std::filesystem;

namespace {

// A folder of its own for one rendering, removed with it.
class RenderFolder {
  public:
    RenderFolder() {
        // mkdtemp replaces the six X's in place, so it needs a writable string.
        std::string pattern = (fs::temp_directory_path() / "duzere-render-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        } else {
            // The path stays empty, which both renderers test before they run a tool.
            ADD_FAILURE() << "cannot make a folder for the rendered pages";
        }
    }
    ~RenderFolder() {
        if (!m_path.empty()) {
            // With an error_code, remove_all does not report a file system error by an exception,
            // which would end the program if it left a destructor.
            std::error_code ignored;
            fs::remove_all(m_path, ignored);
        }
    }
    // A copy would delete the same folder while the other object still uses it.
    RenderFolder(const RenderFolder&) = delete;
    RenderFolder& operator=(const RenderFolder&) = delete;

    const fs::path& path() const { return m_path; }

  private:
    fs::path m_path;
};

// The PPM files in the folder, in page order (pdftoppm numbers them with
// leading zeros, so the names sort as the pages do).
std::vector<Pixels> ReadPpmFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".ppm") {
            files.push_back(entry.path());
        }
    }
    // directory_iterator promises no order, so the page order rests on this sort.
    std::sort(files.begin(), files.end());
    std::vector<Pixels> pages;
    for (const fs::path& file : files) {
        pages.push_back(ParsePpm(ReadFile(file)));
    }
    return pages;
}

std::vector<Pixels> RunPdftoppm(const std::string& pdf, const PageRendering& how,
                                std::vector<std::string> pageArguments) {
    RenderFolder folder;
    if (folder.path().empty()) {
        return {};
    }
    std::vector<std::string> arguments = {"-r", std::to_string(how.dotsPerInch)};
    if (!how.antialiasing) {
        arguments.insert(arguments.end(), {"-aa", "no", "-aaVector", "no"});
    }
    arguments.insert(arguments.end(), pageArguments.begin(), pageArguments.end());
    // The last argument is a prefix, not a file name: pdftoppm adds the page number and the
    // extension.
    arguments.insert(arguments.end(), {pdf, (folder.path() / "page").string()});
    const ToolRun run = RunPdfTool(PdfTool::Pdftoppm, arguments);
    if (run.exitCode != 0) {
        ADD_FAILURE() << "pdftoppm cannot render " << pdf << ":\n" << run.err;
        return {};
    }
    return ReadPpmFiles(folder.path());
}

} // namespace

testing::AssertionResult PassesQpdfCheck(const std::string& pdf) {
    // A run that did not end normally has exit code -1, so it fails this check as well.
    const ToolRun run = RunPdfTool(PdfTool::Qpdf, {"--check", pdf});
    // qpdf exits 0 for a clean file, 2 for errors and 3 for warnings.
    if (run.exitCode == 0 && run.out.find("WARNING") == std::string::npos &&
        run.err.find("WARNING") == std::string::npos) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "qpdf --check " << pdf << " exited with " << run.exitCode << ":\n"
           << run.out << run.err;
}

std::vector<Pixels> RenderPages(const std::string& pdf, const PageRendering& how) {
    return RunPdftoppm(pdf, how, {});
}

Pixels RenderPage(const std::string& pdf, int page, const PageRendering& how) {
    const std::string number = std::to_string(page);
    // The same number as first and last page limits the run to it: page 3 gives "-f 3 -l 3".
    std::vector<Pixels> pages = RunPdftoppm(pdf, how, {"-f", number, "-l", number});
    // Any count but one, such as none after a failed run, gives empty Pixels of width 0.
    return pages.size() == 1 ? pages.front() : Pixels{};
}

Pixels RenderPageUnsmoothed(const std::string& pdf, int page, int dotsPerInch) {
    RenderFolder folder;
    if (folder.path().empty()) {
        return {};
    }
    const std::string file = (folder.path() / "page.ppm").string();
    const ToolRun run =
        RunPdfTool(PdfTool::Mutool, {"draw", "-q", "-r", std::to_string(dotsPerInch), "-o", file,
                                     pdf, std::to_string(page)});
    if (run.exitCode != 0) {
        ADD_FAILURE() << "mutool cannot render " << pdf << ":\n" << run.err;
        return {};
    }
    return ParsePpm(ReadFile(file));
}

} // namespace testsupport
