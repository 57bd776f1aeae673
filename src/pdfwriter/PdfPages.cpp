/*
 * Sets up the shared document and adds pages to it. pdf_Create stores the default orientation,
 * unit, scale and page size, reserves the four record lists and takes the numbers of the
 * document-wide objects. pdf_AddPage falls back on those defaults and appends a page record with
 * its content record. Both work on the PdfDocument that ipf_Document returns, where the new page
 * becomes the current one that text is drawn on.
 */
#include "pdfwriter/PdfWriter.h"

#include "pdfwriter/PdfDocument.h"
#include "pdfwriter/PdfError.h"
#include "pdfwriter/PdfMemory.h"
#include "pdfwriter/PdfNumber.h"

#include <string_view>

namespace {

// Lists start with room for a few records, so creating them is an allocation
// that can fail like any other.
constexpr size_t kInitialListCapacity = 16;

struct PageSize {
    float width = 0;
    float height = 0;
};

// "width,height" in points; an unreadable part reads as 0.
PageSize ParsePageFormat(std::string_view format) {
    // Without a comma, find gives npos, so substr takes the whole string as the width and the
    // height stays 0: "595,842" gives 595 by 842, "595" gives 595 by 0.
    const size_t comma = format.find(',');
    PageSize size;
    size.width = ipf_ParseNumber(format.substr(0, comma));
    if (comma != std::string_view::npos) {
        size.height = ipf_ParseNumber(format.substr(comma + 1));
    }
    return size;
}

// reserve raises the capacity and leaves the records alone, so a repeated pdf_Create keeps the
// pages already added.
template <typename List> bool CreateList(List& list) {
    return ipf_TryAllocate([&] { list.reserve(kInitialListCapacity); });
}

} // namespace

int pdf_Create(int orientation, const std::string& pageFormat, int unit) {
    PdfDocument& doc = ipf_Document();
    // Any other orientation leaves the default as it was, and an unknown unit below does the same
    // to unit and scale; neither is an error.
    if (orientation == PDF_ORIENTATION_PORTRAIT || orientation == PDF_ORIENTATION_LANDSCAPE) {
        doc.defaultOrientation = orientation;
    }
    switch (unit) {
    case PDF_UNIT_POINT:
        doc.unit = unit;
        doc.scale = 1.0f;
        break;
    case PDF_UNIT_MILLIMETRE:
        doc.unit = unit;
        doc.scale = PDF_POINTS_PER_MILLIMETRE;
        break;
    case PDF_UNIT_INCH:
        doc.unit = unit;
        doc.scale = 72.0f;
        break;
    default:
        break;
    }
    if (!pageFormat.empty()) {
        const PageSize size = ParsePageFormat(pageFormat);
        // Kept in points as parsed: the unit's scale is not applied to page sizes.
        doc.defaultPageWidth = size.width;
        doc.defaultPageHeight = size.height;
    }

    // A second call keeps the numbers of the first: taking new ones would
    // leave objects without a body and break the cross-reference table.
    const bool takeNumbers = !doc.created;
    if (!CreateList(doc.xref)) {
        return ipf_SetError(PDF_ERROR_OUT_OF_MEMORY, "pdf_Create", PDF_SITE_CREATE_XREF_LIST);
    }
    if (takeNumbers) {
        doc.pagesNumber = ipf_NextObjectNumber();
    }
    if (!CreateList(doc.pages)) {
        return ipf_SetError(PDF_ERROR_OUT_OF_MEMORY, "pdf_Create", PDF_SITE_CREATE_PAGE_LIST);
    }
    if (takeNumbers) {
        doc.catalogNumber = ipf_NextObjectNumber();
        doc.infoNumber = ipf_NextObjectNumber();
        doc.resourcesNumber = ipf_NextObjectNumber();
        // Set once all four numbers are taken, so a retry after one of the two lists below fails
        // keeps them.
        doc.created = true;
    }
    if (!CreateList(doc.contents)) {
        return ipf_SetError(PDF_ERROR_OUT_OF_MEMORY, "pdf_Create", PDF_SITE_CREATE_CONTENT_LIST);
    }
    if (!CreateList(doc.images)) {
        return ipf_SetError(PDF_ERROR_OUT_OF_MEMORY, "pdf_Create", PDF_SITE_CREATE_IMAGE_LIST);
    }
    return 0;
}

int pdf_AddPage(int orientation, const std::string& pageFormat) {
    PdfDocument& doc = ipf_Document();
    if (orientation != PDF_ORIENTATION_PORTRAIT && orientation != PDF_ORIENTATION_LANDSCAPE) {
        orientation = doc.defaultOrientation;
    }
    PageSize size{doc.defaultPageWidth, doc.defaultPageHeight};
    if (!pageFormat.empty()) {
        size = ParsePageFormat(pageFormat);
    }

    PdfPage* page = nullptr;
    if (!ipf_TryAllocate([&] {
            doc.pages.push_back(std::make_unique<PdfPage>());
            // The list holds owning pointers, so this address stays valid when the list grows and
            // moves them.
            page = doc.pages.back().get();
        })) {
        return ipf_SetError(PDF_ERROR_OUT_OF_MEMORY, "pdf_AddPage", PDF_SITE_ADD_PAGE_RECORD);
    }
    doc.currentPage = page;
    page->number = ipf_NextObjectNumber();
    // Landscape exchanges the two values whatever the format's proportions.
    const bool landscape = orientation == PDF_ORIENTATION_LANDSCAPE;
    // In landscape "595,842" gives a page 842 wide and 595 high, and "842,595" gives one 595 wide
    // and 842 high.
    page->width = landscape ? size.height : size.width;
    page->height = landscape ? size.width : size.height;

    PdfContent* content = nullptr;
    if (!ipf_TryAllocate([&] {
            doc.contents.push_back(std::make_unique<PdfContent>());
            content = doc.contents.back().get();
        })) {
        return ipf_SetError(PDF_ERROR_OUT_OF_MEMORY, "pdf_AddPage", PDF_SITE_ADD_PAGE_CONTENT);
    }
    content->number = ipf_NextObjectNumber();
    page->content = content;
    return 0;
}

// The document's unit and scale play no part here: 72 points give 25.4.
float pdf_PointsToMillimetres(int64_t points) {
    return static_cast<float>(points) / PDF_POINTS_PER_MILLIMETRE;
}

float pdf_MillimetresToPoints(float millimetres) {
    return millimetres * PDF_POINTS_PER_MILLIMETRE;
}
