/*
 * Gives pages bookmarks and turns them into the linked objects of an outline. Adding a bookmark
 * only stores its title and reserves object numbers; a later build walks the pages in order and
 * writes the root and its entries as text. The catalog entries depend on the objects of that
 * build, so it has to run first.
 */
#include "pdfwriter/PdfOutline.h"

#include "pdfwriter/PdfError.h"
#include "pdfwriter/PdfEscape.h"
#include "pdfwriter/PdfMemory.h"
#include "pdfwriter/PdfNumber.h"
#include "pdfwriter/PdfWriter.h"

#include <new>
#include <vector>

namespace {

std::string Reference(int64_t number) {
    return std::to_string(number) + " 0 R";
}

} // namespace

int pdf_AddBookmark(const std::string& title) {
    PdfDocument& doc = ipf_Document();
    if (doc.currentPage == nullptr) {
        return ipf_SetError(PDF_ERROR_INVALID_PARAMETERS, "pdf_AddBookmark",
                            PDF_SITE_BOOKMARK_NO_PAGE);
    }
    PdfPage& page = *doc.currentPage;
    // The title is stored before any number is reserved, so running out of memory here uses up no
    // object number.
    if (!ipf_TryAllocate([&] { page.bookmarkTitle = title; })) {
        return ipf_SetError(PDF_ERROR_OUT_OF_MEMORY, "pdf_AddBookmark", PDF_SITE_BOOKMARK_MEMORY);
    }
    if (doc.outlineNumber == 0) {
        doc.outlineNumber = ipf_NextObjectNumber();
    }
    // A second bookmark on the same page replaces the title but keeps the number, so a page has at
    // most one entry.
    if (page.bookmarkNumber == 0) {
        page.bookmarkNumber = ipf_NextObjectNumber();
    }
    return 0;
}

void ipf_BuildOutlineObjects(PdfDocument& doc) {
    doc.outlineObjects.clear();
    std::vector<const PdfPage*> marked;
    for (const auto& page : doc.pages) {
        if (page->bookmarkNumber != 0) {
            marked.push_back(page.get());
        }
    }
    if (doc.outlineNumber == 0 || marked.empty()) {
        return;
    }
    PdfNumberedObject root;
    root.number = doc.outlineNumber;
    // The outline is flat, so the count is simply the number of marked pages. With entries
    // numbered 5, 9 and 12, the root points to 5 as first and 12 as last, and entry 9 gets 5 as
    // previous and 12 as next.
    root.object.text = std::to_string(root.number) + " 0 obj\n<<\n/Type /Outlines\n/First " +
                       Reference(marked.front()->bookmarkNumber) + "\n/Last " +
                       Reference(marked.back()->bookmarkNumber) + "\n/Count " +
                       std::to_string(marked.size()) + "\n>>\nendobj\n";
    doc.outlineObjects.push_back(std::move(root));
    for (size_t i = 0; i < marked.size(); ++i) {
        const PdfPage& page = *marked[i];
        PdfNumberedObject entry;
        entry.number = page.bookmarkNumber;
        std::string& text = entry.object.text;
        text = std::to_string(entry.number) + " 0 obj\n<<\n/Title " +
               ipf_InfoString(page.bookmarkTitle) + "\n/Parent " + Reference(doc.outlineNumber) +
               "\n";
        if (i > 0) {
            text += "/Prev " + Reference(marked[i - 1]->bookmarkNumber) + "\n";
        }
        if (i + 1 < marked.size()) {
            text += "/Next " + Reference(marked[i + 1]->bookmarkNumber) + "\n";
        }
        // The top of the page, at the zoom the reader has chosen.
        text += "/Dest [" + Reference(page.number) + " /XYZ 0 " + ipf_TwoDecimals(page.height) +
                " null]\n>>\nendobj\n";
        doc.outlineObjects.push_back(std::move(entry));
    }
}

std::string ipf_OutlineCatalogEntries(const PdfDocument& doc) {
    // Tests the built objects rather than the reserved number, so the catalog does not refer to a
    // root that was not built.
    if (doc.outlineObjects.empty()) {
        return {};
    }
    const char* pageMode = doc.zoomMode == PDF_ZOOM_FULL_SCREEN
                               ? "/NonFullScreenPageMode /UseOutlines\n"
                               : "/PageMode /UseOutlines\n";
    return "/Outlines " + Reference(doc.outlineNumber) + "\n" + pageMode;
}
