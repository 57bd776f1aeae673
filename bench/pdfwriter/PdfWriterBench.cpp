// Saves two kinds of document and prints how fast and how much memory:
// many small pages, and a few large images. For comparison it copies a file
// of the same size with cat, and with cp followed by a sync of the copy.
//
// Usage: pdfwriter_bench [folder]   (default: the system's temporary folder)

#include "pdfwriter/PdfWriter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A field of /proc/self/status in megabytes.
double statusMegabytes(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::strtod(line.c_str() + field.size() + 1, nullptr) / 1024.0;
        }
    }
    return 0;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::vector<uint8_t> randomBytes(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    std::mt19937 generator(seed);
    for (uint8_t& byte : bytes) {
        byte = static_cast<uint8_t>(generator());
    }
    return bytes;
}

double timeCommand(const std::string& command) {
    const Clock::time_point start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        return -1;
    }
    return secondsSince(start);
}

struct Scenario {
    const char* name;
    int pages;
    size_t imageBytes;
};

void runScenario(const Scenario& scenario, const fs::path& folder, int round) {
    const fs::path pdf = folder / (std::string("bench-") + scenario.name + ".pdf");
    const std::vector<uint8_t> image = randomBytes(scenario.imageBytes, 46);

    const Clock::time_point buildStart = Clock::now();
    pdf_Reset();
    pdf_SetTitle(scenario.name);
    pdf_Create(1, "595.28,841.89", 2);
    pdf_SetFont("Helvetica", 10);
    for (int page = 0; page < scenario.pages; ++page) {
        const std::string name = "image " + std::to_string(page) + ".jpg";
        pdf_AddPage(-1, "");
        pdf_ImageFromMem(name, 1, 1, image.data(), static_cast<int64_t>(image.size()),
                         pdf_PointsToMillimetres(640), pdf_PointsToMillimetres(480), 10, 20, 190,
                         142.5f);
        pdf_SetXY(10, 10);
        pdf_Cell(190, 10, name, 0, 2);
    }
    const double buildSeconds = secondsSince(buildStart);
    if (pdf_GetErrorCode() != 0) {
        std::printf("%s: build failed: %s\n", scenario.name, pdf_GetErrorMessage().c_str());
        return;
    }

    const double rssBefore = statusMegabytes("VmRSS");
    const Clock::time_point saveStart = Clock::now();
    const int code = pdf_Save(pdf.string());
    const double saveSeconds = secondsSince(saveStart);
    const double rssAfter = statusMegabytes("VmRSS");
    const double peak = statusMegabytes("VmHWM");
    pdf_Reset();
    const double rssReset = statusMegabytes("VmRSS");
    if (code != 0) {
        std::printf("%s: save failed: %s\n", scenario.name, pdf_GetErrorMessage().c_str());
        return;
    }

    const double megabytes = static_cast<double>(fs::file_size(pdf)) / 1e6;
    const std::string copy = pdf.string() + ".copy";
    const double copySeconds = timeCommand("cat '" + pdf.string() + "' > '" + copy + "'");
    fs::remove(copy);
    const double copySyncSeconds =
        timeCommand("cp '" + pdf.string() + "' '" + copy + "' && sync '" + copy + "'");
    fs::remove(copy);
    fs::remove(pdf);

    std::printf("%s, round %d: %d pages, %.1f MB file\n", scenario.name, round, scenario.pages,
                megabytes);
    std::printf("  build %.3f s; save %.3f s = %.0f MB/s (one sync included)\n", buildSeconds,
                saveSeconds, megabytes / saveSeconds);
    std::printf("  cat of the same size %.3f s = %.0f MB/s; cp and sync %.3f s = %.0f MB/s\n",
                copySeconds, megabytes / copySeconds, copySyncSeconds, megabytes / copySyncSeconds);
    std::printf("  memory: VmRSS %.1f MB before save, %.1f MB after, %.1f MB after reset; "
                "peak VmHWM %.1f MB\n",
                rssBefore, rssAfter, rssReset, peak);
}

} // namespace

int main(int argc, char** argv) {
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
    const Scenario scenarios[] = {
        {"many-small-pages", 10'000, 2'000},
        {"few-large-images", 20, 5'000'000},
    };
    // Each scenario runs in a process of its own, so that its peak memory is
    // its own. The first round also pays for the system's first use of that
    // much page cache; the later rounds show the steady rate.
    for (const Scenario& scenario : scenarios) {
        for (int round = 1; round <= 3; ++round) {
            std::fflush(stdout);
            const pid_t child = ::fork();
            if (child == 0) {
                runScenario(scenario, folder, round);
                std::fflush(stdout);
                ::_exit(0);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
        }
    }
    return 0;
}
