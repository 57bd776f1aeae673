/*
 * Tests where image data waits between being added and being saved: in memory, in a spool file, or
 * in its source file, which is held open. Start resets the writer, sets the switches for one such
 * way and creates a document; a test then adds images, saves, and checks the file, the folder and
 * the open descriptors. The ways must not differ in the bytes written. Failures must give the
 * exact error text, leave a previous PDF as it was and leave no temporary file behind.
 */
#include "FileContents.h"
#include "JpegFixtures.h"
#include "PdfReaders.h"
#include "PdfTools.h"
#include "PdfWriterTest.h"
#include "PngFixtures.h"
#include "SizeLimitedChild.h"

#include "pdfwriter/PdfDocument.h"
#include "pdfwriter/PdfWriter.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

using namespace testsupport;

namespace {

namespace fs = std::filesystem;

// Where a test's image data waits for the save.
enum class Keeping { Memory, UnnamedSpool, NamedSpool };

// Without a default case a compiler can warn when a new value is not handled. The return after the
// switch serves values outside the enumeration.
const char* NameOf(Keeping keeping) {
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

// The tests loop over this list, so a value added to Keeping is tested only once it is entered
// here too.
const Keeping kAllKeepings[] = {Keeping::Memory, Keeping::UnnamedSpool, Keeping::NamedSpool};

std::string Message(const std::string& text, const std::string& operation, int site) {
    return text + "\r\n\r\nin " + operation + "() on line " + std::to_string(site) + ".\r\n";
}

class PdfSpoolTest : public PdfWriterTest {
  protected:
    // A fresh document whose image data is kept as asked; heldFiles: how
    // many image files may stay open for the save (-1: as many as the system
    // allows), the others being copied in as their images are added.
    void Start(Keeping keeping, bool copyOffload = true, int64_t heldFiles = -1) {
        // Comes first, as it drops the previous document with its spool and held files. The
        // switches below are then set on every call, so none carries over from the round before.
        pdf_Reset();
        // Has to be set before pdf_SetSpoolFolder, since the spool already exists when that call
        // returns.
        pdf_DisableUnnamedFilesForTesting(keeping == Keeping::NamedSpool);
        pdf_DisableCopyOffloadForTesting(!copyOffload);
        pdf_SetHeldFileLimitForTesting(heldFiles);
        if (keeping != Keeping::Memory) {
            pdf_SetSpoolFolder(folder.string());
            ASSERT_NE(ipf_Document().spool, nullptr);
        }
        pdf_Create(1, "", 1);
    }

    // The file lies in the test's own folder, so checks of FolderEntries have to count it in.
    std::string Source(const std::string& name, const std::string& bytes) {
        const std::string path = PathFor(name);
        WriteFile(path, bytes);
        return path;
    }
};

// A JPEG of noise: large for its size in pixels, and unlike any other.
std::string JpegOfNoise(int width, int height, int seed) {
    // The cast makes the product a size_t before it can overflow an int.
    Pixels pixels{width, height, 3, Bytes(static_cast<size_t>(width) * height * 3)};
    // A fixed seed gives the same picture in each run. The unsigned arithmetic wraps at 2^32 by
    // definition, which the generator relies on.
    uint32_t state = static_cast<uint32_t>(seed) * 2654435761u;
    for (uint8_t& sample : pixels.samples) {
        state = state * 1103515245u + 12345u;
        // Takes the top byte, because the low bits of such a generator repeat after few steps.
        sample = static_cast<uint8_t>(state >> 24);
    }
    const Bytes jpeg = MakeJpeg(pixels, 100);
    return std::string(jpeg.begin(), jpeg.end());
}

// Bytes that no two images share, so that a misplaced range shows.
std::string Patterned(size_t size, int seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        // Seed 6 starts 102, 233, 113. As 251 is prime, seeds less than 251 apart differ at every
        // index, and so does a range shifted by anything but a multiple of 251.
        bytes[i] = static_cast<char>((i * 131 + static_cast<size_t>(seed) * 17) % 251);
    }
    return bytes;
}

// Every form of image data, saved once per way of keeping it: the files are
// the same to the byte, and nothing of the spool shows in the folder.
TEST_F(PdfSpoolTest, FilesAreTheSameWhereverTheDataWaited) {
    DUZERE_NEEDS_PDF_TOOLS(PdfTool::Qpdf);
    const std::string large = JpegOfNoise(1200, 900, 1); // above the output's buffer
    const std::string small = JpegOfNoise(40, 30, 2);
    const std::string framedJpeg = JpegOfNoise(300, 200, 3);
    // The four bytes on either side must not reach the PDF; they show whether offset and length
    // are kept to.
    const std::string framed = "HEAD" + framedJpeg + "TAIL";
    const std::string jpegPath = Source("large.bin", large);
    const std::string framedPath = Source("framed.bin", framed);
    const auto framedLength = static_cast<int64_t>(framedJpeg.size());
    const Bytes png = MakePng({3, 2, 3, Bytes(18, 0x80)}, {});
    Bytes paletted = MakePng({2, 2, 1, Bytes{0, 1, 1, 0}}, {3, Bytes{255, 0, 0, 0, 0, 255}});
    // Run anew for each document: six pages but five images, three from memory and two from files,
    // as the last page uses large.jpg again.
    const auto build = [&] {
        const auto* smallBytes = reinterpret_cast<const uint8_t*>(small.data());
        pdf_AddPage(1, "40,30");
        pdf_ImageFromMem("small.jpg", 1, 1, smallBytes, static_cast<int64_t>(small.size()), 40, 30,
                         0, 0, 40, 30);
        pdf_AddPage(1, "40,30");
        pdf_ImageFromFile("large.jpg", 1, 1, jpegPath, 0, -1, 1200, 900, 1, 1, 20, 15);
        pdf_AddPage(1, "40,30");
        // Offset 4 skips "HEAD" and the length stops before "TAIL"; a length of -1, as for
        // large.jpg, means up to the end of the file.
        pdf_ImageFromFile("framed.jpg", 1, 1, framedPath, 4, framedLength, 300, 200, 0, 0, 40, 30);
        pdf_AddPage(1, "30,20");
        pdf_ImageFromMem("rgb.png", 2, 1, png.data(), static_cast<int64_t>(png.size()), 3, 2, 0, 0,
                         30, 20);
        pdf_AddPage(1, "20,20");
        pdf_ImageFromMem("dots.png", 2, 2, paletted.data(), static_cast<int64_t>(paletted.size()),
                         2, 2, 0, 0, 20, 20);
        // Reused by name: the path is not even opened.
        pdf_AddPage(1, "40,30");
        pdf_ImageFromFile("large.jpg", 1, 1, PathFor("gone.bin"), 0, -1, 1, 1, 0, 0, 40, 30);
    };

    // The reference keeps everything in memory.
    Start(Keeping::Memory, true, 0);
    build();
    ASSERT_EQ(pdf_GetErrorCode(), 0) << pdf_GetErrorMessage();
    ASSERT_EQ(pdf_Save(PathFor("reference.pdf")), 0) << pdf_GetErrorMessage();
    const std::string reference = ReadFile(PathFor("reference.pdf"));
    // The later runs are compared with this file alone, so its contents are first checked on their
    // own.
    ASSERT_NE(reference.find(large), std::string::npos);
    ASSERT_NE(reference.find("stream\n" + framedJpeg + "\nendstream"), std::string::npos);
    EXPECT_TRUE(PassesQpdfCheck(PathFor("reference.pdf")));

    // Held: every file; 1: the first file held, the second copied in.
    for (const int64_t heldFiles : {int64_t(-1), int64_t(1), int64_t(0)}) {
        for (const Keeping keeping : kAllKeepings) {
            for (const bool copyOffload : {true, false}) {
                if (keeping == Keeping::Memory && (heldFiles == 0 || !copyOffload)) {
                    continue; // the reference, or the same again
                }
                SCOPED_TRACE(std::string(NameOf(keeping)) +
                             (copyOffload ? "" : ", read and written") +
                             ", files held: " + std::to_string(heldFiles));
                Start(keeping, copyOffload, heldFiles);
                build();
                ASSERT_EQ(pdf_GetErrorCode(), 0) << pdf_GetErrorMessage();
                int64_t held = 0;
                // Counts the images that read from their held source file. With a spool, the
                // others must have a place in it; offset 0 is a valid one, so only a negative
                // value means none.
                for (const auto& image : ipf_Document().images) {
                    const bool inFile = image->data.heldFile != nullptr;
                    held += inFile ? 1 : 0;
                    if (keeping != Keeping::Memory) {
                        EXPECT_EQ(image->data.bytes, nullptr) << image->name << " waits in memory";
                        EXPECT_TRUE(inFile || image->data.spoolOffset >= 0) << image->name;
                    }
                }
                // Only two images come from files, so without a limit two are held; otherwise the
                // limit itself is reached.
                EXPECT_EQ(held, heldFiles < 0 ? 2 : heldFiles);
                // FolderEntries lists hidden names too, so even a spool made with a name must have
                // lost it by now, while its descriptor stays usable.
                EXPECT_EQ(FolderEntries(folder),
                          (std::vector<std::string>{"framed.bin", "large.bin", "reference.pdf"}));
                ASSERT_EQ(pdf_Save(PathFor("spooled.pdf")), 0) << pdf_GetErrorMessage();
                EXPECT_EQ(ReadFile(PathFor("spooled.pdf")), reference);
                EXPECT_EQ(ipf_Document().spool, nullptr) << "the spool goes with the save";
                // Otherwise the next round's folder check would find one entry too many.
                fs::remove(PathFor("spooled.pdf"));
            }
        }
    }
}

// The file is copied at the save, as it was when its image was added: one
// that has gone or was replaced under its name still gives its bytes, one
// changed in place fails the save, names the file and leaves the previous PDF.
TEST_F(PdfSpoolTest, FileOfAnImageIsTakenAsItWasWhenAdded) {
    const std::string original = Patterned(300'000, 6);
    const std::string path = PathFor("photo.jpg");
    const std::string target = PathFor("out.pdf");
    // Moves only the modification time and keeps the access time. A rewrite to the same length may
    // fall within one tick of the file system's clock; a whole second makes sure that the times
    // differ.
    const auto setModified = [&](int64_t secondsLater) {
        struct stat status {};
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        struct timespec times[2] = {status.st_atim, status.st_mtim};
        times[1].tv_sec += secondsLater;
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    const struct {
        const char* name;
        std::function<void()> change;
        bool saved;
    } cases[] = {
        {"removed", [&] { fs::remove(path); }, true},
        {"replaced under its name",
         [&] {
             WriteFile(PathFor("new.jpg"), Patterned(1000, 7));
             // The rename puts another file under the name; the one already open keeps its own
             // contents.
             fs::rename(PathFor("new.jpg"), path);
         },
         true},
        {"grown", [&] { std::ofstream(path, std::ios::binary | std::ios::app) << "more"; }, false},
        // In place: the file keeps its inode.
        {"rewritten to the same length",
         [&] {
             WriteFile(path, Patterned(original.size(), 8));
             setModified(1);
         },
         false},
    };
    for (const auto& c : cases) {
        for (const Keeping keeping : kAllKeepings) {
            SCOPED_TRACE(std::string(c.name) + ", " + NameOf(keeping));
            // Each round starts from the original, since the change before it altered or removed
            // the file.
            WriteFile(path, original);
            WriteFile(target, "previous");
            Start(keeping);
            pdf_AddPage(1, "10,10");
            ASSERT_EQ(pdf_ImageFromFile("a.jpg", 1, 1, path, 0, -1, 1, 1, 0, 0, 10, 10), 0);
            c.change();
            if (c.saved) {
                ASSERT_EQ(pdf_Save(target), 0) << pdf_GetErrorMessage();
                EXPECT_NE(ReadFile(target).find("stream\n" + original + "\nendstream"),
                          std::string::npos);
            } else {
                EXPECT_EQ(pdf_Save(target), 4);
                // Site 1213 stands for a source that changed; a failing write of the output is
                // reported at 1212, as in DiskThatFillsDuringTheSaveKeepsThePreviousFile.
                EXPECT_EQ(pdf_GetErrorMessage(), Message("File I/O error", "pdf_Save", 1213));
                // The file named is the image's source, not the PDF being saved.
                EXPECT_EQ(pdf_GetErrorFile(), path);
                // No system call failed: the writer itself noticed the change, so there is no
                // system error to report.
                EXPECT_EQ(pdf_LastSystemError(), 0);
                EXPECT_EQ(ReadFile(target), "previous");
            }
            // An exact list would not fit all cases, as photo.jpg is gone in the one that removes
            // it.
            for (const std::string& entry : FolderEntries(folder)) {
                EXPECT_TRUE(entry == "out.pdf" || entry == "photo.jpg") << entry << " was left";
            }
            fs::remove(path);
        }
    }
}

// Files held for their images are closed with the save and with a reset.
TEST_F(PdfSpoolTest, HeldFilesCloseWithTheDocument) {
    const auto openFiles = [] {
        // Counts the entries of Linux's descriptor folder. The iterator's own descriptor is among
        // them each time, so it cancels out when counts are compared.
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    const std::string path = Source("a.jpg", Patterned(1000, 9));
    pdf_Reset(); // without the suite's spool
    const auto before = openFiles();
    for (const bool save : {true, false}) {
        Start(Keeping::UnnamedSpool);
        // The names differ although the path is the same; a repeated name would reuse the first
        // image and open nothing.
        for (const char* name : {"a0", "a1", "a2", "a3", "a4"}) {
            pdf_AddPage(1, "10,10");
            ASSERT_EQ(pdf_ImageFromFile(name, 1, 1, path, 0, -1, 1, 1, 0, 0, 1, 1), 0);
        }
        // At least five, because the spool may hold a descriptor as well.
        EXPECT_GE(openFiles(), before + 5);
        if (save) {
            ASSERT_EQ(pdf_Save(PathFor("out.pdf")), 0);
            // The spool itself went with the save too.
            EXPECT_EQ(openFiles(), before);
        }
        pdf_Reset();
        // In the second round nothing was saved, so the reset alone has to close the files.
        EXPECT_EQ(openFiles(), before);
    }
}

TEST_F(PdfSpoolTest, SpoolGivesBackItsDiskSpaceDuringTheSave) {
    // With no file held, the image has to be copied into the spool, which the test measures.
    Start(Keeping::UnnamedSpool, true, 0);
    const std::string data = Patterned(4'000'000, 4);
    pdf_AddPage(1, "10,10");
    pdf_ImageFromFile("a.jpg", 1, 1, Source("a.bin", data), 0, -1, 1, 1, 0, 0, 10, 10);
    // Taken now, because the document has no spool any more after the save.
    const int spool = ipf_Document().spool->descriptor();
    struct stat before {};
    ASSERT_EQ(::fstat(spool, &before), 0);
    struct stat atCommit {};
    pdf_SetSaveHookForTesting([&](PdfSaveStep step) {
        // At this step the data has been copied to the output and the spool is still open, so its
        // descriptor can be asked.
        if (step == PdfSaveStep::Committing) {
            ::fstat(spool, &atCommit);
        }
    });
    ASSERT_EQ(pdf_Save(PathFor("out.pdf")), 0);
    // st_blocks counts units of 512 bytes that are really allocated, here at least 7813, whereas
    // st_size would give only the length.
    EXPECT_GE(before.st_blocks * 512, 4'000'000);
    EXPECT_LT(atCommit.st_blocks * 512, 100'000) << "the copied data is still on disk twice";
}

TEST_F(PdfSpoolTest, ImageFromFileFailures) {
    const std::string path = Source("data.bin", "0123456789");
    const struct {
        const char* name;
        int kind;
        int colour;
        std::string path;
        int64_t offset;
        int64_t length;
        // Also the index into texts below, where codes 1, 2 and 4 have an entry.
        int code;
        // Decides what the save does afterwards: a failure at 1387 comes once the image's record
        // exists, and pdf_Save then refuses with 2. The parameter checks at 1343 and 1354 leave a
        // document that still saves.
        int site;
    } cases[] = {
        {"PNG data is walked in memory only", 2, 1, path, 0, -1, 2, 1343},
        {"JPEG is RGB", 1, 3, path, 0, -1, 2, 1354},
        {"missing file", 1, 1, PathFor("missing.bin"), 0, -1, 4, 1387},
        {"a folder", 1, 1, folder.string(), 0, -1, 4, 1387},
        {"range past the end", 1, 1, path, 4, 7, 4, 1387},
        {"nothing from offset on", 1, 1, path, 10, -1, 1, 1387},
        {"empty range", 1, 1, path, 2, 0, 1, 1387},
    };
    const std::string texts[] = {"", "Out of memory", "Invalid parameters", "", "File I/O error"};
    for (const Keeping keeping : kAllKeepings) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(NameOf(keeping)) + ": " + c.name);
            Start(keeping);
            pdf_AddPage(1, "10,10");
            EXPECT_EQ(pdf_ImageFromFile("x.jpg", c.kind, c.colour, c.path, c.offset, c.length, 1, 1,
                                        0, 0, 1, 1),
                      c.code);
            EXPECT_EQ(pdf_GetErrorMessage(), Message(texts[c.code], "pdf_ImageFromFile", c.site));
            // Nothing that failed may reach a file.
            EXPECT_EQ(pdf_Save(PathFor("out.pdf")), c.site == 1387 ? 2 : 0);
        }
        // The allocation hook reaches the record and the data in every form.
        for (const auto& [nth, site] : {std::pair{1, 1369}, std::pair{2, 1387}}) {
            Start(keeping);
            pdf_AddPage(1, "10,10");
            // Set after pdf_AddPage, so that counting starts with the image: the first allocation
            // is its record, the second its data.
            pdf_FailAllocationForTesting(nth);
            EXPECT_EQ(pdf_ImageFromFile("x.jpg", 1, 1, path, 0, -1, 1, 1, 0, 0, 1, 1), 1);
            EXPECT_EQ(pdf_GetErrorMessage(), Message("Out of memory", "pdf_ImageFromFile", site));
        }
    }
}

TEST_F(PdfSpoolTest, FolderThatTakesNoSpoolKeepsTheDataInMemory) {
    // Drops the suite's spool, so that a null spool below comes from the refused folder.
    pdf_Reset();
    pdf_SetSpoolFolder(PathFor("no such folder"));
    EXPECT_EQ(ipf_Document().spool, nullptr);
    pdf_SetSpoolFolder("");
    EXPECT_EQ(ipf_Document().spool, nullptr);
    pdf_Create(1, "", 1);
    pdf_AddPage(1, "10,10");
    const uint8_t bytes[] = {1, 2, 3};
    ASSERT_EQ(pdf_ImageFromMem("a.jpg", 1, 1, bytes, 3, 1, 1, 0, 0, 1, 1), 0);
    // The bytes are in memory although a spool was asked for, and neither adding nor saving
    // reports an error.
    EXPECT_NE(ipf_Document().images.front()->data.bytes, nullptr);
    EXPECT_EQ(pdf_Save(PathFor("out.pdf")), 0);
}

// The data fits the spool, but the file with it does not fit the disk.
TEST_F(PdfSpoolTest, DiskThatFillsDuringTheSaveKeepsThePreviousFile) {
    const std::string path = PathFor("out.pdf");
    const std::string data = Patterned(2'000'000, 5);
    const std::string sourcePath = Source("photo.bin", data);
    for (const Keeping keeping : kAllKeepings) {
        for (const bool copyOffload : {true, false}) {
            SCOPED_TRACE(std::string(NameOf(keeping)) + (copyOffload ? "" : ", read and written"));
            WriteFile(path, "previous");
            // The limit is 2,000,100 bytes: room for the 2,000,000 bytes of image data, but not
            // for a PDF that adds its own structure to them.
            const ChildResult saved = RunWithFileSizeLimit(data.size() + 100, [&] {
                Start(keeping, copyOffload);
                // The conditions below run in order and stop at the first that fails, so the save
                // is tried only once the image is in, and the message is read after the save.
                pdf_AddPage(1, "10,10");
                // The data must fit the spool for the save to meet the full disk.
                return pdf_ImageFromFile("a.jpg", 1, 1, sourcePath, 0, -1, 1, 1, 0, 0, 1, 1) == 0 &&
                       pdf_Save(path) == 4 &&
                       pdf_GetErrorMessage() == Message("File I/O error", "pdf_Save", 1212);
            });
            EXPECT_EQ(saved, ChildResult::Succeeded);
            EXPECT_EQ(ReadFile(path), "previous");
            // Neither a partial PDF nor a spool may remain beside the two files that were there
            // before.
            EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"out.pdf", "photo.bin"}));
        }
    }
}

} // namespace
