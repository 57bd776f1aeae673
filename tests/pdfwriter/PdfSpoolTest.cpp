#include "PdfTestSupport.h"

#include "pdfwriter/PdfDocument.h"
#include "pdfwriter/PdfWriter.h"

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Where a test's image data waits for the save.
enum class Keeping { Memory, UnnamedSpool, NamedSpool };

const char* nameOf(Keeping keeping) {
    switch (keeping) {
    case Keeping::Memory:
        return "in memory";
    case Keeping::UnnamedSpool:
        return "spooled to a file without a name";
    case Keeping::NamedSpool:
        return "spooled to a file with a hidden name";
    }
    return "";
}

const Keeping allKeepings[] = {Keeping::Memory, Keeping::UnnamedSpool, Keeping::NamedSpool};

std::string message(const std::string& text, const std::string& operation, int site) {
    return text + "\r\n\r\nin " + operation + "() on line " + std::to_string(site) + ".\r\n";
}

class PdfSpoolTest : public PdfWriterTest {
  protected:
    // A fresh document whose image data is kept as asked.
    void start(Keeping keeping, bool copyOffload = true) {
        pdf_Reset();
        pdf_DisableUnnamedFilesForTesting(keeping == Keeping::NamedSpool);
        pdf_DisableCopyOffloadForTesting(!copyOffload);
        if (keeping != Keeping::Memory) {
            pdf_SetSpoolFolder(folder.string());
            ASSERT_NE(ipf_Document().spool, nullptr);
        }
        pdf_Create(1, "", 1);
    }

    std::string source(const std::string& name, const std::string& bytes) {
        const std::string path = pathFor(name);
        writeFile(path, bytes);
        return path;
    }
};

// A JPEG of noise: large for its size in pixels, and unlike any other.
std::string jpegOfNoise(int width, int height, int seed) {
    Pixels pixels{width, height, 3, Bytes(static_cast<size_t>(width) * height * 3)};
    uint32_t state = static_cast<uint32_t>(seed) * 2654435761u;
    for (uint8_t& sample : pixels.samples) {
        state = state * 1103515245u + 12345u;
        sample = static_cast<uint8_t>(state >> 24);
    }
    const Bytes jpeg = makeJpeg(pixels, 100);
    return std::string(jpeg.begin(), jpeg.end());
}

// Bytes that no two images share, so that a misplaced range shows.
std::string patterned(size_t size, int seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 131 + static_cast<size_t>(seed) * 17) % 251);
    }
    return bytes;
}

// Every form of image data, saved once per way of keeping it: the files are
// the same to the byte, and nothing of the spool shows in the folder.
TEST_F(PdfSpoolTest, FilesAreTheSameWhereverTheDataWaited) {
    const std::string large = jpegOfNoise(1200, 900, 1); // above the output's buffer
    const std::string small = jpegOfNoise(40, 30, 2);
    const std::string framedJpeg = jpegOfNoise(300, 200, 3);
    const std::string framed = "HEAD" + framedJpeg + "TAIL";
    const std::string jpegPath = source("large.bin", large);
    const std::string framedPath = source("framed.bin", framed);
    const auto framedLength = static_cast<int64_t>(framedJpeg.size());
    const Bytes png = makePng({3, 2, 3, Bytes(18, 0x80)}, {});
    Bytes paletted = makePng({2, 2, 1, Bytes{0, 1, 1, 0}}, {3, Bytes{255, 0, 0, 0, 0, 255}});
    const auto build = [&] {
        const auto* smallBytes = reinterpret_cast<const uint8_t*>(small.data());
        pdf_AddPage(1, "40,30");
        pdf_ImageFromMem("small.jpg", 1, 1, smallBytes, static_cast<int64_t>(small.size()), 40, 30,
                         0, 0, 40, 30);
        pdf_AddPage(1, "40,30");
        pdf_ImageFromFile("large.jpg", 1, 1, jpegPath, 0, -1, 1200, 900, 1, 1, 20, 15);
        pdf_AddPage(1, "40,30");
        pdf_ImageFromFile("framed.jpg", 1, 1, framedPath, 4, framedLength, 300, 200, 0, 0, 40, 30);
        pdf_AddPage(1, "30,20");
        pdf_ImageFromMem("rgb.png", 2, 1, png.data(), static_cast<int64_t>(png.size()), 3, 2, 0, 0,
                         30, 20);
        pdf_AddPage(1, "20,20");
        pdf_ImageFromMem("dots.png", 2, 2, paletted.data(), static_cast<int64_t>(paletted.size()),
                         2, 2, 0, 0, 20, 20);
        // Reused by name: the path is not even opened.
        pdf_AddPage(1, "40,30");
        pdf_ImageFromFile("large.jpg", 1, 1, pathFor("gone.bin"), 0, -1, 1, 1, 0, 0, 40, 30);
    };

    start(Keeping::Memory);
    build();
    ASSERT_EQ(pdf_GetErrorCode(), 0) << pdf_GetErrorMessage();
    ASSERT_EQ(pdf_Save(pathFor("reference.pdf")), 0) << pdf_GetErrorMessage();
    const std::string reference = readFile(pathFor("reference.pdf"));
    ASSERT_NE(reference.find(large), std::string::npos);
    ASSERT_NE(reference.find("stream\n" + framedJpeg + "\nendstream"), std::string::npos);
    EXPECT_EQ(qpdfCheckFailure(pathFor("reference.pdf")), "");

    for (const Keeping keeping : {Keeping::UnnamedSpool, Keeping::NamedSpool}) {
        for (const bool copyOffload : {true, false}) {
            SCOPED_TRACE(std::string(nameOf(keeping)) + (copyOffload ? "" : ", read and written"));
            start(keeping, copyOffload);
            build();
            ASSERT_EQ(pdf_GetErrorCode(), 0) << pdf_GetErrorMessage();
            for (const auto& image : ipf_Document().images) {
                EXPECT_EQ(image->data.bytes, nullptr) << image->name << " waits in memory";
                EXPECT_GE(image->data.spoolOffset, 0) << image->name;
            }
            EXPECT_EQ(folderEntries(folder),
                      (std::vector<std::string>{"framed.bin", "large.bin", "reference.pdf"}));
            ASSERT_EQ(pdf_Save(pathFor("spooled.pdf")), 0) << pdf_GetErrorMessage();
            EXPECT_EQ(readFile(pathFor("spooled.pdf")), reference);
            EXPECT_EQ(ipf_Document().spool, nullptr) << "the spool goes with the save";
            fs::remove(pathFor("spooled.pdf"));
        }
    }
}

TEST_F(PdfSpoolTest, SpoolGivesBackItsDiskSpaceDuringTheSave) {
    start(Keeping::UnnamedSpool);
    const std::string data = patterned(4'000'000, 4);
    pdf_AddPage(1, "10,10");
    pdf_ImageFromFile("a.jpg", 1, 1, source("a.bin", data), 0, -1, 1, 1, 0, 0, 10, 10);
    const int spool = ipf_Document().spool->descriptor();
    struct stat before {};
    ASSERT_EQ(::fstat(spool, &before), 0);
    struct stat atCommit {};
    pdf_SetSaveHookForTesting([&](PdfSaveStep step) {
        if (step == PdfSaveStep::Committing) {
            ::fstat(spool, &atCommit);
        }
    });
    ASSERT_EQ(pdf_Save(pathFor("out.pdf")), 0);
    EXPECT_GE(before.st_blocks * 512, 4'000'000);
    EXPECT_LT(atCommit.st_blocks * 512, 100'000) << "the copied data is still on disk twice";
}

TEST_F(PdfSpoolTest, ImageFromFileFailures) {
    const std::string path = source("data.bin", "0123456789");
    const struct {
        const char* name;
        int kind;
        int colour;
        std::string path;
        int64_t offset;
        int64_t length;
        int code;
        int site;
    } cases[] = {
        {"PNG data is walked in memory only", 2, 1, path, 0, -1, 2, 1343},
        {"JPEG is RGB", 1, 3, path, 0, -1, 2, 1354},
        {"missing file", 1, 1, pathFor("missing.bin"), 0, -1, 4, 1387},
        {"a folder", 1, 1, folder.string(), 0, -1, 4, 1387},
        {"range past the end", 1, 1, path, 4, 7, 4, 1387},
        {"nothing from offset on", 1, 1, path, 10, -1, 1, 1387},
        {"empty range", 1, 1, path, 2, 0, 1, 1387},
    };
    const std::string texts[] = {"", "Out of memory", "Invalid parameters", "", "File I/O error"};
    for (const Keeping keeping : allKeepings) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(nameOf(keeping)) + ": " + c.name);
            start(keeping);
            pdf_AddPage(1, "10,10");
            EXPECT_EQ(pdf_ImageFromFile("x.jpg", c.kind, c.colour, c.path, c.offset, c.length, 1, 1,
                                        0, 0, 1, 1),
                      c.code);
            EXPECT_EQ(pdf_GetErrorMessage(), message(texts[c.code], "pdf_ImageFromFile", c.site));
            // Nothing that failed may reach a file.
            EXPECT_EQ(pdf_Save(pathFor("out.pdf")), c.site == 1387 ? 2 : 0);
        }
        // The allocation hook reaches the record and the data in every form.
        for (const auto& [nth, site] : {std::pair{1, 1369}, std::pair{2, 1387}}) {
            start(keeping);
            pdf_AddPage(1, "10,10");
            pdf_FailAllocationForTesting(nth);
            EXPECT_EQ(pdf_ImageFromFile("x.jpg", 1, 1, path, 0, -1, 1, 1, 0, 0, 1, 1), 1);
            EXPECT_EQ(pdf_GetErrorMessage(), message("Out of memory", "pdf_ImageFromFile", site));
        }
    }
}

TEST_F(PdfSpoolTest, FolderThatTakesNoSpoolKeepsTheDataInMemory) {
    pdf_Reset();
    pdf_SetSpoolFolder(pathFor("no such folder"));
    EXPECT_EQ(ipf_Document().spool, nullptr);
    pdf_SetSpoolFolder("");
    EXPECT_EQ(ipf_Document().spool, nullptr);
    pdf_Create(1, "", 1);
    pdf_AddPage(1, "10,10");
    const uint8_t bytes[] = {1, 2, 3};
    ASSERT_EQ(pdf_ImageFromMem("a.jpg", 1, 1, bytes, 3, 1, 1, 0, 0, 1, 1), 0);
    EXPECT_NE(ipf_Document().images.front()->data.bytes, nullptr);
    EXPECT_EQ(pdf_Save(pathFor("out.pdf")), 0);
}

// Runs action in a child whose files may grow to limit bytes, as on a disk
// that fills up; the child's exit status, or -1.
template <typename Action> int withFileSizeLimit(rlim_t limit, Action action) {
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit fileSize{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &fileSize);
        ::_exit(action());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// The data fits the spool, but the file with it does not fit the disk.
TEST_F(PdfSpoolTest, DiskThatFillsDuringTheSaveKeepsThePreviousFile) {
    const std::string path = pathFor("out.pdf");
    const std::string data = patterned(2'000'000, 5);
    const std::string sourcePath = source("photo.bin", data);
    for (const Keeping keeping : allKeepings) {
        for (const bool copyOffload : {true, false}) {
            SCOPED_TRACE(std::string(nameOf(keeping)) + (copyOffload ? "" : ", read and written"));
            writeFile(path, "previous");
            const int status = withFileSizeLimit(data.size() + 100, [&] {
                start(keeping, copyOffload);
                pdf_AddPage(1, "10,10");
                if (pdf_ImageFromFile("a.jpg", 1, 1, sourcePath, 0, -1, 1, 1, 0, 0, 1, 1) != 0) {
                    return 2;
                }
                const bool reported =
                    pdf_Save(path) == 4 &&
                    pdf_GetErrorMessage() == message("File I/O error", "pdf_Save", 1212);
                return reported ? 0 : 1;
            });
            EXPECT_EQ(status, 0);
            EXPECT_EQ(readFile(path), "previous");
            EXPECT_EQ(folderEntries(folder), (std::vector<std::string>{"out.pdf", "photo.bin"}));
        }
    }
}

} // namespace
