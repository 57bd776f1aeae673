#include "FileContents.h"
#include "PdfWriterTest.h"

#include "pdfwriter/PdfWriter.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

// How the saved file takes its name: never before it is complete, never over
// a file it may not replace, and with no temporary name left behind however
// the process ends.

using namespace testsupport;

namespace {

namespace fs = std::filesystem;

const std::string previousContent = "the user's previous file\n";
const std::string existsError = "File creation error\r\n\r\nin pdf_Save() on line 1189.\r\n";

// A one-page document; its image is written straight from its block when it
// is larger than the output's buffer.
void BuildDocument(size_t imageSize = 3'000'000) {
    const std::vector<uint8_t> data(imageSize, 0x5A);
    pdf_Create(1, "", 1);
    pdf_AddPage(1, "10,10");
    pdf_ImageFromMem("big.jpg", 1, 1, data.data(), static_cast<int64_t>(data.size()), 10, 10, 0, 0,
                     10, 10);
}

struct Naming {
    const char* name;
    bool unnamedFiles; // the file system makes files without a name
};

const Naming namings[] = {{"file without a name", true}, {"hidden temporary name", false}};

class PdfSaveNamingTest : public PdfWriterTest {
  protected:
    void Use(const Naming& naming) {
        pdf_Reset();
        SpoolForTheSuite();
        pdf_DisableUnnamedFilesForTesting(!naming.unnamedFiles);
    }
};

TEST_F(PdfSaveNamingTest, NamesUpToTheFileSystemsLimit) {
    // The last character of a name cut for a temporary one may be several
    // bytes long.
    const std::string euro = "\xE2\x82\xAC";
    std::vector<std::string> names;
    for (size_t length = 249; length <= 255; ++length) {
        names.push_back(std::string(length - 4, 'n') + ".pdf");
    }
    names.push_back(std::string(246, 'e') + euro + "e.pdf");
    names.push_back(std::string(245, 'e') + euro + "ee.pdf");
    for (const Naming& naming : namings) {
        for (const std::string& name : names) {
            for (const bool replace : {true, false}) {
                for (const bool existing : {false, true}) {
                    if (existing && !replace) {
                        continue;
                    }
                    SCOPED_TRACE(std::string(naming.name) + ", " + std::to_string(name.size()) +
                                 " bytes" + (existing ? ", replacing a file" : ""));
                    fs::remove_all(folder);
                    fs::create_directories(folder);
                    Use(naming);
                    const std::string path = PathFor(name);
                    if (existing) {
                        WriteFile(path, previousContent);
                    }
                    pdf_SetReplaceExisting(replace ? 1 : 0);
                    BuildDocument(1000);
                    EXPECT_EQ(pdf_Save(path), 0) << pdf_GetErrorMessage();
                    EXPECT_EQ(ReadFile(path).substr(0, 8), "%PDF-1.5");
                    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{name});
                }
            }
        }
    }
}

// Without leave to replace, the save fails when the file is there before it
// starts or appears while it writes, and the file stays as it was. With it,
// the file is replaced, as after the question whether to overwrite it.
TEST_F(PdfSaveNamingTest, FileThatAppearsMeanwhile) {
    const std::string path = PathFor("out.pdf");
    for (const Naming& naming : namings) {
        for (const bool before : {true, false}) {
            SCOPED_TRACE(std::string(naming.name) + (before ? ", there before" : ", appearing"));
            fs::remove(path);
            Use(naming);
            pdf_SetReplaceExisting(0);
            BuildDocument();
            if (before) {
                WriteFile(path, previousContent);
            } else {
                pdf_SetSaveHookForTesting([&](PdfSaveStep step) {
                    if (step == PdfSaveStep::Committing) {
                        WriteFile(path, previousContent);
                    }
                });
            }
            EXPECT_EQ(pdf_Save(path), 3);
            EXPECT_EQ(pdf_GetErrorMessage(), existsError);
            EXPECT_EQ(pdf_GetErrorSite(), PDF_SITE_SAVE_FILE_EXISTS);
            EXPECT_EQ(ReadFile(path), previousContent);
            EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"out.pdf"});
            pdf_SetSaveHookForTesting({});
        }

        fs::remove(path);
        Use(naming);
        BuildDocument();
        pdf_SetSaveHookForTesting([&](PdfSaveStep step) {
            if (step == PdfSaveStep::Committing) {
                WriteFile(path, previousContent);
            }
        });
        EXPECT_EQ(pdf_Save(path), 0);
        EXPECT_EQ(ReadFile(path).substr(0, 8), "%PDF-1.5");
        pdf_SetSaveHookForTesting({});
    }
}

// A signal ends the process while it writes the file. A program's handler
// removes what has a name (pdf_RemoveTemporaryFiles) and ends by the signal; a
// file without a name goes with the process even when nothing can be handled.
TEST_F(PdfSaveNamingTest, ProcessEndedWhileSaving) {
    const std::string path = PathFor("out.pdf");
    for (const Naming& naming : namings) {
        for (const int signal : {SIGKILL, SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE(std::string(naming.name) + ", " + strsignal(signal));
            WriteFile(path, previousContent);
            int ready[2];
            ASSERT_EQ(::pipe(ready), 0);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                struct sigaction action = {};
                action.sa_handler = [](int caught) {
                    pdf_RemoveTemporaryFiles();
                    std::signal(caught, SIG_DFL);
                    std::raise(caught);
                };
                sigemptyset(&action.sa_mask);
                for (const int handled : {SIGTERM, SIGINT, SIGHUP}) {
                    sigaction(handled, &action, nullptr);
                }
                Use(naming);
                BuildDocument();
                pdf_SetSaveHookForTesting([&](PdfSaveStep step) {
                    if (step == PdfSaveStep::Writing) {
                        (void)!::write(ready[1], "w", 1);
                        for (;;) {
                            ::pause();
                        }
                    }
                });
                pdf_Save(path);
                ::_exit(0);
            }
            ::close(ready[1]);
            char byte = 0;
            ASSERT_EQ(::read(ready[0], &byte, 1), 1);
            ::close(ready[0]);
            // The test means something only if the save is under way.
            EXPECT_EQ(FolderEntries(folder).size(), naming.unnamedFiles ? 1u : 2u);
            ::kill(child, signal);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal);
            EXPECT_EQ(ReadFile(path), previousContent);
            const std::vector<std::string> left = FolderEntries(folder);
            if (signal == SIGKILL && !naming.unnamedFiles) {
                // Nothing can remove a named file when the process cannot act:
                // the next save in the folder does.
                ASSERT_EQ(left.size(), 2u);
                EXPECT_EQ(left[0].substr(0, 9), ".out.pdf.");
                Use(naming);
                BuildDocument(10);
                ASSERT_EQ(pdf_Save(PathFor("next.pdf")), 0);
                EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"next.pdf", "out.pdf"}));
                fs::remove(PathFor("next.pdf"));
            } else {
                EXPECT_EQ(left, std::vector<std::string>{"out.pdf"});
            }
        }
    }
}

// Hidden files that only look like a killed run's are left: a running save's,
// one that holds something else, a link, a name of another pattern.
TEST_F(PdfSaveNamingTest, LeavesHiddenFilesThatNoKilledRunLeft) {
    const std::string pdfStart = "%PDF-1.5\n";
    WriteFile(PathFor(".notes.txt.abc123"), "the user's notes\n");
    WriteFile(PathFor(".notes.abc123"), "");
    WriteFile(PathFor(".target.pdf.AbC123"), pdfStart);
    fs::create_symlink(PathFor(".target.pdf.AbC123"), PathFor(".link.pdf.XyZ789"));
    WriteFile(PathFor(".running.pdf.Zz12ab"), pdfStart);
    WriteFile(PathFor(".not-random.pdf.ab-12c"), pdfStart);
    // A save under way in another process holds its file.
    const int running = ::open(PathFor(".running.pdf.Zz12ab").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(running, 0);
    ASSERT_EQ(::flock(running, LOCK_EX), 0);
    const int otherHolder = ::open(PathFor(".running.pdf.Zz12ab").c_str(), O_RDONLY | O_CLOEXEC);
    for (const Naming& naming : namings) {
        SCOPED_TRACE(naming.name);
        Use(naming);
        BuildDocument(10);
        ASSERT_EQ(pdf_Save(PathFor("out.pdf")), 0);
    }
    ::close(otherHolder);
    ::close(running);
    // The abandoned one of a PDF's start goes; the link to it stays a link.
    EXPECT_EQ(
        FolderEntries(folder),
        (std::vector<std::string>{".link.pdf.XyZ789", ".not-random.pdf.ab-12c", ".notes.abc123",
                                  ".notes.txt.abc123", ".running.pdf.Zz12ab", "out.pdf"}));
}

} // namespace
