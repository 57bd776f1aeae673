#include "pdfwriter/PdfDocument.h"

#include "pdfwriter/PdfNumber.h"
#include "pdfwriter/PdfWriter.h"

#include <new>
#include <string_view>

namespace {

constexpr std::string_view kDefaultPageFormat = "595.28,841.89";
constexpr std::string_view kDefaultProducer = "Veruru 1.1 by Zerira Software";

PdfDocument document;

} // namespace

PdfDocument& ipf_Document() {
    return document;
}

int64_t ipf_NextObjectNumber() {
    return ++document.objectCount;
}

int64_t ipf_NextImageIndex() {
    return ++document.imageCount;
}

int pdf_Reset() {
    // The character widths outlive a reset; everything else starts afresh.
    const std::array<int64_t, 256> charWidths = document.charWidths;
    document = PdfDocument();
    document.charWidths = charWidths;

    const size_t comma = kDefaultPageFormat.find(',');
    document.defaultPageWidth = ipf_ParseNumber(kDefaultPageFormat.substr(0, comma));
    document.defaultPageHeight = ipf_ParseNumber(kDefaultPageFormat.substr(comma + 1));
    document.unit = PDF_UNIT_MILLIMETRE;
    document.scale = PDF_POINTS_PER_MILLIMETRE;
    document.zoomMode = PDF_ZOOM_FIT_PAGE;
    document.layoutMode = PDF_LAYOUT_ONE_COLUMN;
    document.defaultOrientation = PDF_ORIENTATION_PORTRAIT;
    document.producer = kDefaultProducer;
    return 0;
}

int pdf_SetSpoolFolder(const std::string& folder) {
    // A second call keeps the spool that holds the data added so far.
    if (document.spool || folder.empty()) {
        return 0;
    }
    std::unique_ptr<PdfSpool> spool(new (std::nothrow) PdfSpool);
    if (spool && spool->open(folder)) {
        document.spool = std::move(spool);
    }
    return 0;
}

int pdf_SetReplaceExisting(int replace) {
    document.replaceExisting = replace != 0;
    return 0;
}

namespace {

// The library is usable before the caller's first pdf_Reset.
[[maybe_unused]] const int initialReset = pdf_Reset();

} // namespace
