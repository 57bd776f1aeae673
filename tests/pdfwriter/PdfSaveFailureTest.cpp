#include "FileContents.h"
#include "PdfWriterTest.h"
#include "SizeLimitedChild.h"

#include "pdfwriter/PdfWriter.h"

#include <cerrno>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace testsupport;

namespace {

const std::string previousContent = "the user's previous file\n";
const std::string creationError = "File creation error\r\n\r\nin pdf_Save() on line 1187.\r\n";
const std::string ioError = "File I/O error\r\n\r\nin pdf_Save() on line 1212.\r\n";
const std::string spoolIoError = "File I/O error\r\n\r\nin pdf_ImageFromMem() on line 1387.\r\n";
const std::string refused = "Invalid parameters\r\n\r\nin pdf_Save() on line 1212.\r\n";

// A one-page document holding an image of size bytes.
void BuildDocument(size_t size) {
    const std::vector<uint8_t> data(size, 0x5A);
    pdf_Create(1, "", 1);
    pdf_AddPage(1, "10,10");
    pdf_ImageFromMem("big.jpg", 1, 1, data.data(), static_cast<int64_t>(data.size()), 10, 10, 0, 0,
                     10, 10);
}

using PdfSaveFailureTest = PdfWriterTest;

TEST_F(PdfSaveFailureTest, FileThatCannotBeCreated) {
    BuildDocument(100);
    // The system's reason is kept for the caller's message.
    const struct {
        std::string path;
        int reason;
    } cases[] = {{PathFor("missing/out.pdf"), ENOENT}, {folder.string(), EISDIR}};
    for (const auto& c : cases) {
        EXPECT_EQ(pdf_Save(c.path), 3) << c.path;
        EXPECT_EQ(pdf_GetErrorMessage(), creationError);
        EXPECT_EQ(pdf_LastSystemError(), c.reason) << c.path;
    }
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{});
    // Nothing was consumed: the document can still be saved elsewhere.
    EXPECT_EQ(pdf_Save(PathFor("out.pdf")), 0);
}

TEST_F(PdfSaveFailureTest, SuccessReplacesThePreviousFileAndKeepsItsPermissions) {
    const std::string path = PathFor("out.pdf");
    WriteFile(path, previousContent);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    BuildDocument(100);
    ASSERT_EQ(pdf_Save(path), 0);
    EXPECT_EQ(ReadFile(path).substr(0, 8), "%PDF-1.5");
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"out.pdf"});
}

// The disk fills up mid-save: a child process may write only a few kilobytes.
// The small image is gathered with the other pieces, the large one is
// written straight from its block.
TEST_F(PdfSaveFailureTest, FullDiskKeepsThePreviousFile) {
    const std::string path = PathFor("out.pdf");
    for (const size_t imageSize : {100'000, 2'000'000}) {
        WriteFile(path, previousContent);
        const ChildResult saved = RunWithFileSizeLimit(8192, [&] {
            BuildDocument(imageSize);
            // Spooled, the data meets the full disk as it is added.
            if (!SuiteSpoolMode().empty()) {
                return pdf_GetErrorCode() == 4 && pdf_GetErrorMessage() == spoolIoError;
            }
            return pdf_Save(path) == 4 && pdf_GetErrorMessage() == ioError &&
                   pdf_LastSystemError() == EFBIG;
        });
        EXPECT_EQ(saved, ChildResult::Succeeded) << imageSize << ": no code 4 (EFBIG) at site 1212";
        EXPECT_EQ(ReadFile(path), previousContent) << imageSize;
        EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"out.pdf"}) << imageSize;
    }
}

TEST_F(PdfSaveFailureTest, FileTooLargeForTheTableIsNotWritten) {
    const std::string path = PathFor("out.pdf");
    WriteFile(path, previousContent);
    BuildDocument(1000);
    // The image alone pushes the following objects beyond the limit.
    pdf_SetFileSizeLimitForTesting(900);
    EXPECT_EQ(pdf_Save(path), 4);
    EXPECT_EQ(pdf_GetErrorMessage(), ioError);
    EXPECT_EQ(ReadFile(path), previousContent);
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"out.pdf"});
}

TEST_F(PdfSaveFailureTest, DocumentsThatWouldGiveABrokenFileAreRefused) {
    // Never created.
    pdf_AddPage(1, "10,10");
    EXPECT_EQ(pdf_Save(PathFor("a.pdf")), 2);
    EXPECT_EQ(pdf_GetErrorMessage(), refused);

    // Saved already: the image data is gone.
    pdf_Reset();
    BuildDocument(10);
    ASSERT_EQ(pdf_Save(PathFor("b.pdf")), 0);
    EXPECT_EQ(pdf_Save(PathFor("c.pdf")), 2);

    // A page lost its content stream to an allocation failure.
    pdf_Reset();
    pdf_Create(1, "", 1);
    pdf_FailAllocationForTesting(2);
    EXPECT_EQ(pdf_AddPage(1, "10,10"), 1);
    EXPECT_EQ(pdf_Save(PathFor("d.pdf")), 2);

    // An image lost its data.
    pdf_Reset();
    pdf_Create(1, "", 1);
    pdf_AddPage(1, "10,10");
    pdf_FailAllocationForTesting(2);
    const uint8_t byte = 1;
    EXPECT_EQ(pdf_ImageFromMem("x.jpg", 1, 1, &byte, 1, 1, 1, 0, 0, 1, 1), 1);
    EXPECT_EQ(pdf_Save(PathFor("e.pdf")), 2);

    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"b.pdf"});
}

TEST_F(PdfSaveFailureTest, NoMemoryForACrossReferenceEntry) {
    BuildDocument(10);
    pdf_FailAllocationForTesting(3);
    EXPECT_EQ(pdf_Save(PathFor("out.pdf")), 1);
    EXPECT_EQ(pdf_GetErrorMessage(), "Out of memory\r\n\r\nin pdf_Save() on line 1212.\r\n");
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{});
}

} // namespace
