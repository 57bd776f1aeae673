// Peak memory of documents of 50, 150 and 300 pages of about 1 MB each, with
// the image data kept in memory until the save and spooled to disk as it is
// added; the pages come from one JPEG-sized file, as passed-through JPEGs do,
// each under a name of its own so that every page stores its data.
//
// Usage: pdfwriter_spool_bench [folder]   (default: the system's temporary folder)

#include "pdfwriter/PdfWriter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Size of the source file, and so of the image data each page adds: 300 pages carry about 300 MB.
constexpr size_t kPageBytes = 1'000'000;

// A field of /proc/self/status in megabytes.
double StatusMegabytes(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        // The colon makes the whole label match, not just its beginning. strtod then starts after
        // it, skips the blanks and stops at the unit; the values are in kB, hence the division by
        // 1024.
        if (line.rfind(field + ":", 0) == 0) {
            return std::strtod(line.c_str() + field.size() + 1, nullptr) / 1024.0;
        }
    }
    return 0;
}

std::vector<uint8_t> ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators copy the raw bytes without skipping white space; a file that cannot
    // be opened gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Two independent choices: where the image data waits until the save, and whether a page hands
// over bytes or a file name.
enum class Mode { MemoryFromMem, MemoryFromFile, SpooledFromMem, SpooledFromFile };

struct ModeInfo {
    Mode mode;
    const char* name;
};

const ModeInfo kModes[] = {
    {Mode::MemoryFromMem, "in memory, pdf_ImageFromMem (file read per page)"},
    {Mode::MemoryFromFile, "in memory, pdf_ImageFromFile"},
    {Mode::SpooledFromMem, "spooled,   pdf_ImageFromMem (file read per page)"},
    {Mode::SpooledFromFile, "spooled,   pdf_ImageFromFile (file to file)"},
};

void Run(const ModeInfo& info, int pages, const fs::path& folder, const fs::path& source) {
    const double rssAtStart = StatusMegabytes("VmRSS");
    const fs::path pdf = folder / "spool-bench.pdf";
    // The writer's functions share one document, so it is reset first. The spool folder is set
    // before any page exists, so that it is in place for the first image.
    pdf_Reset();
    if (info.mode == Mode::SpooledFromMem || info.mode == Mode::SpooledFromFile) {
        pdf_SetSpoolFolder(folder.string());
    }
    pdf_Create(1, "595.28,841.89", 2);
    pdf_SetFont("Helvetica", 10);
    const Clock::time_point buildStart = Clock::now();
    for (int page = 0; page < pages; ++page) {
        const std::string name = "photo " + std::to_string(page) + ".jpg";
        pdf_AddPage(-1, "");
        const float w = pdf_PointsToMillimetres(1600);
        const float h = pdf_PointsToMillimetres(1200);
        if (info.mode == Mode::MemoryFromFile || info.mode == Mode::SpooledFromFile) {
            // 190 x 142.5 has the same 4:3 shape as the 1600 x 1200 given for the image.
            pdf_ImageFromFile(name, 1, 1, source.string(), 0, -1, w, h, 10, 20, 190, 142.5f);
        } else {
            // Read again for every page, so the reading counts in the build time. The vector is
            // gone at the end of each pass and does not pile up in the memory figures.
            const std::vector<uint8_t> data = ReadWhole(source);
            pdf_ImageFromMem(name, 1, 1, data.data(), static_cast<int64_t>(data.size()), w, h, 10,
                             20, 190, 142.5f);
        }
        pdf_SetXY(10, 10);
        pdf_Cell(190, 10, name, 0, 2);
    }
    const double buildSeconds = std::chrono::duration<double>(Clock::now() - buildStart).count();
    // Taken after the last page and before the save, this shows what the finished document holds
    // in memory; the peak is read after the save so that it includes it.
    const double rssBeforeSave = StatusMegabytes("VmRSS");
    const Clock::time_point saveStart = Clock::now();
    const int code = pdf_Save(pdf.string());
    const double saveSeconds = std::chrono::duration<double>(Clock::now() - saveStart).count();
    const double peak = StatusMegabytes("VmHWM");
    // A failed save prints its message instead of the figures and ends only this run; the parent
    // goes on with the next.
    if (code != 0) {
        std::printf("%s, %d pages: %s\n", info.name, pages, pdf_GetErrorMessage().c_str());
        return;
    }
    const double megabytes = static_cast<double>(fs::file_size(pdf)) / 1e6;
    fs::remove(pdf);
    std::printf("%-48s %3d pages %6.1f MB file | RSS at start %5.1f MB, before save %7.1f MB, "
                "peak %7.1f MB | build %.2f s, save %.2f s\n",
                info.name, pages, megabytes, rssAtStart, rssBeforeSave, peak, buildSeconds,
                saveSeconds);
}

} // namespace

int main(int argc, char** argv) {
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
    const fs::path source = folder / "spool-bench-source.jpg";
    {
        // Random bytes hardly compress, so the size of the PDF follows the page count, and the
        // fixed seed repeats the same data. They are not a real JPEG picture.
        std::vector<char> bytes(kPageBytes);
        std::mt19937 generator(46);
        for (char& byte : bytes) {
            byte = static_cast<char>(generator());
        }
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before the first child reads it.
        std::ofstream(source, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Each run in a process of its own, so that its peak memory is its own.
    for (const ModeInfo& info : kModes) {
        for (const int pages : {50, 150, 300}) {
            // The child inherits a copy of any text still buffered and would print it a second
            // time.
            std::fflush(stdout);
            const pid_t child = ::fork();
            if (child == 0) {
                Run(info, pages, folder, source);
                // _exit does not flush stdio, so without this the child's row could be lost when
                // the output goes to a file or a pipe.
                std::fflush(stdout);
                ::_exit(0);
            }
            // Waiting for each child before starting the next keeps the runs from competing for
            // disk and memory, and from using the same PDF name at once.
            int status = 0;
            ::waitpid(child, &status, 0);
        }
    }
    // Removed only after the last child has ended, because each of them reads it.
    fs::remove(source);
    return 0;
}
