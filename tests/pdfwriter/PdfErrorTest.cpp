/*
 * Checks the writer's error record: the code, its text, and the operation and site number that the
 * message names. The record is shared by all pdf_ calls and outlives later successes, so the tests
 * look at return values and at the record separately. The allocation cases prepare a document,
 * make one numbered allocation fail and compare the full message. Their allocation and site
 * numbers follow the writer's own order of work, so a new or moved allocation there means updating
 * the table.
 */
#include "PdfWriterTest.h"
#include "PngFixtures.h"

#include "pdfwriter/PdfDocument.h"
#include "pdfwriter/PdfError.h"
#include "pdfwriter/PdfWriter.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

using PdfErrorTest = PdfWriterTest;

// Codes outside 1 to 5 all read "Unknown error". That includes an explicitly set 0, which still
// yields a message with a site, unlike the empty message after a reset.
TEST_F(PdfErrorTest, EveryCodeHasItsText) {
    const std::vector<std::pair<int64_t, std::string>> table = {
        {1, "Out of memory"},
        {2, "Invalid parameters"},
        {3, "File creation error"},
        {4, "File I/O error"},
        {5, "Unsupported PNG header or data corrupted"},
        {0, "Unknown error"},
        {6, "Unknown error"},
        {-1, "Unknown error"},
    };
    for (const auto& [code, text] : table) {
        EXPECT_EQ(ipf_SetError(code, "pdf_Op", 7), code);
        EXPECT_EQ(pdf_GetErrorCode(), code);
        EXPECT_EQ(pdf_GetErrorMessage(), text + "\r\n\r\nin pdf_Op() on line 7.\r\n");
    }
}

// Only the site is kept: the code and its text change from 4 to 2, while 1212 stays.
TEST_F(PdfErrorTest, SiteZeroKeepsTheSiteStoredBefore) {
    ipf_SetError(4, "pdf_Save", 1212);
    ipf_SetError(2, "pdf_Save", 0);
    EXPECT_EQ(pdf_GetErrorMessage(), "Invalid parameters\r\n\r\nin pdf_Save() on line 1212.\r\n");
}

TEST_F(PdfErrorTest, RecordIsStickyUntilReset) {
    pdf_Create(1, "", 2);
    EXPECT_EQ(pdf_GetErrorMessage(), "");
    EXPECT_EQ(pdf_SetFont("Times-Roman", 10), 2);
    // Later successes leave the record; a second failure replaces it.
    EXPECT_EQ(pdf_AddPage(-1, ""), 0);
    EXPECT_EQ(pdf_GetErrorCode(), 2);
    // Both failures have code 2, so only the message shows that the record was replaced.
    EXPECT_EQ(pdf_ImageFromMem("x", 3, 1, nullptr, 0, 1, 1, 0, 0, 1, 1), 2);
    EXPECT_EQ(pdf_GetErrorMessage(),
              "Invalid parameters\r\n\r\nin pdf_ImageFromMem() on line 1343.\r\n");
    pdf_Reset();
    EXPECT_EQ(pdf_GetErrorCode(), 0);
    EXPECT_EQ(pdf_GetErrorMessage(), "");
}

// Each allocation the writer reports on, made to fail in turn.
struct AllocationCase {
    const char* name;
    // Runs before the failure is armed, so its allocations do not count.
    std::function<void()> before;
    std::function<int()> call;
    // Counted from 1, starting when the failure is armed.
    int64_t failingAllocation;
    std::string message;
};

// GoogleTest finds this by argument-dependent lookup and prints the name; without it, a failing
// case would be shown as the raw bytes of the struct.
void PrintTo(const AllocationCase& c, std::ostream* out) {
    *out << c.name;
}

class PdfAllocationTest : public PdfWriterTest,
                          public testing::WithParamInterface<AllocationCase> {};

// The failure must be armed between the two steps. For "JpegData" the page already exists,
// allocation 1 is the image record and allocation 2, the data, fails at site 1387.
TEST_P(PdfAllocationTest, FailureIsReportedWithItsSite) {
    GetParam().before();
    pdf_FailAllocationForTesting(GetParam().failingAllocation);
    EXPECT_EQ(GetParam().call(), 1);
    EXPECT_EQ(pdf_GetErrorMessage(), GetParam().message);
}

const std::string jpeg = "JPEG";
// Points into the string above, so it must stay below it: globals in one file are initialised in
// order of definition.
const uint8_t* jpegBytes = reinterpret_cast<const uint8_t*>(jpeg.data());

// A 1 x 1 palette PNG: signature, header, palette, one IDAT, end.
const std::vector<uint8_t> indexedPng = [] {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto append = [&](const Bytes& bytes) {
        png.insert(png.end(), bytes.begin(), bytes.end());
    };
    // Width 1, height 1, 8 bits, colour type 3. The two IDAT bytes are no real compressed pixels,
    // which is enough here because nothing saves or draws this image.
    append(PngChunk("IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 3, 0, 0, 0}));
    append(PngChunk("PLTE", {1, 2, 3}));
    append(PngChunk("IDAT", {9, 9}));
    append(PngChunk("IEND", {}));
    return png;
}();

void Created() {
    pdf_Create(1, "", 1);
}
// Images and bookmarks need a current page, so their cases start here.
void WithPage() {
    Created();
    pdf_AddPage(1, "10,10");
}
int AddPage() {
    return pdf_AddPage(1, "10,10");
}
int AddJpeg() {
    return pdf_ImageFromMem("a", 1, 1, jpegBytes, 4, 1, 1, 0, 0, 1, 1);
}
// A palette adds two allocations after the image record and its data: the palette's record is the
// third and its data the fourth.
int AddIndexedPng() {
    return pdf_ImageFromMem("a", 2, 2, indexedPng.data(), static_cast<int64_t>(indexedPng.size()),
                            1, 1, 0, 0, 1, 1);
}
// A 1 x 1 greyscale PNG, for a soft mask.
const std::vector<uint8_t> GreyPng = [] {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const Bytes& chunk : {PngChunk("IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0, 0}),
                               PngChunk("IDAT", {9, 9}), PngChunk("IEND", {})}) {
        png.insert(png.end(), chunk.begin(), chunk.end());
    }
    return png;
}();
// The extras only point to the mask, which is a global and so outlives the call. Errors from this
// call still name pdf_ImageFromMem.
int AddMaskedJpeg() {
    PdfImageExtras extras;
    extras.softMask = GreyPng.data();
    extras.softMaskLength = static_cast<int64_t>(GreyPng.size());
    return pdf_ImageFromMemEx("a", 1, 1, jpegBytes, 4, 1, 1, 0, 0, 1, 1, extras);
}
std::string OutOfMemory(const std::string& operation, int site) {
    return "Out of memory\r\n\r\nin " + operation + "() on line " + std::to_string(site) + ".\r\n";
}

// Each case arms the count afresh, so numbers restart at 1 per operation. The soft mask's record
// and data both report site 1411; only the allocation number tells those cases apart.
INSTANTIATE_TEST_SUITE_P(
    Sites, PdfAllocationTest,
    testing::Values(
        AllocationCase{"CreateXrefList", [] {}, [] { return pdf_Create(1, "", 1); }, 1,
                       OutOfMemory("pdf_Create", 1288)},
        AllocationCase{"CreatePageList", [] {}, [] { return pdf_Create(1, "", 1); }, 2,
                       OutOfMemory("pdf_Create", 1298)},
        AllocationCase{"CreateContentList", [] {}, [] { return pdf_Create(1, "", 1); }, 3,
                       OutOfMemory("pdf_Create", 1317)},
        AllocationCase{"CreateImageList", [] {}, [] { return pdf_Create(1, "", 1); }, 4,
                       OutOfMemory("pdf_Create", 1323)},
        AllocationCase{"PageRecord", Created, AddPage, 1, OutOfMemory("pdf_AddPage", 1488)},
        AllocationCase{"ContentRecord", Created, AddPage, 2, OutOfMemory("pdf_AddPage", 1502)},
        AllocationCase{"ImageRecord", WithPage, AddJpeg, 1, OutOfMemory("pdf_ImageFromMem", 1369)},
        AllocationCase{"JpegData", WithPage, AddJpeg, 2, OutOfMemory("pdf_ImageFromMem", 1387)},
        AllocationCase{"PngData", WithPage, AddIndexedPng, 2,
                       OutOfMemory("pdf_ImageFromMem", 1401)},
        AllocationCase{"PaletteRecord", WithPage, AddIndexedPng, 3,
                       OutOfMemory("pdf_ImageFromMem", 1405)},
        AllocationCase{"PaletteData", WithPage, AddIndexedPng, 4,
                       OutOfMemory("pdf_ImageFromMem", 1408)},
        AllocationCase{"SoftMaskRecord", WithPage, AddMaskedJpeg, 3,
                       OutOfMemory("pdf_ImageFromMem", 1411)},
        AllocationCase{"SoftMaskData", WithPage, AddMaskedJpeg, 4,
                       OutOfMemory("pdf_ImageFromMem", 1411)},
        AllocationCase{"BookmarkTitle", WithPage, [] { return pdf_AddBookmark("t"); }, 1,
                       OutOfMemory("pdf_AddBookmark", 1521)}),
    [](const testing::TestParamInfo<AllocationCase>& info) {
        // Becomes part of the test's name, so it must be unique and made of letters, digits or
        // underscores.
        return std::string(info.param.name);
    });

// Allocation 1, the page record, succeeds and allocation 2, its content record, fails. The page
// stays listed and current without content, and the object count stops at 5: four objects of the
// document plus the page.
TEST_F(PdfErrorTest, FailedPageKeepsWhatWasAlreadyAdded) {
    pdf_Create(1, "", 1);
    pdf_FailAllocationForTesting(2);
    pdf_AddPage(1, "10,10");
    const PdfDocument& doc = ipf_Document();
    ASSERT_EQ(doc.pages.size(), 1u);
    EXPECT_EQ(doc.currentPage, doc.pages.front().get());
    EXPECT_EQ(doc.contents.size(), 0u);
    EXPECT_EQ(doc.objectCount, 5);
}

} // namespace
