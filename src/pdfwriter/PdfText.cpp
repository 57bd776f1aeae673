/*
 * Keeps the font, position, display mode and document details in the shared PdfDocument, and turns
 * a text cell into PDF operators stored with the current page's content. pdf_SetFont fills the
 * width table that measuring and alignment read, and pdf_SetXY sets the corner that the cell
 * starts from. pdf_Cell therefore needs a page and a font first, and returns an error without
 * them. Positions and page sizes are held in points, while callers pass and receive user units;
 * doc.scale, the points in one unit, converts between them.
 */
#include "pdfwriter/PdfWriter.h"

#include "pdfwriter/PdfDocument.h"
#include "pdfwriter/PdfError.h"
#include "pdfwriter/PdfEscape.h"
#include "pdfwriter/PdfNumber.h"
#include "pdfwriter/TextEncoding.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Glyph widths of Helvetica in thousandths of the font size, by byte code of
// the Windows ANSI encoding.
constexpr int16_t kHelveticaWidths[256] = {
    278,  278, 278, 278, 278, 278, 278, 278,  278, 278,  278,  278,  278, 278, 278,  278, 278, 278,
    278,  278, 278, 278, 278, 278, 278, 278,  278, 278,  278,  278,  278, 278, 278,  278, 355, 556,
    556,  889, 667, 191, 333, 333, 389, 584,  278, 333,  278,  278,  556, 556, 556,  556, 556, 556,
    556,  556, 556, 556, 278, 278, 584, 584,  584, 556,  1015, 667,  667, 722, 722,  667, 611, 778,
    722,  278, 500, 667, 556, 833, 722, 778,  667, 778,  722,  667,  611, 722, 667,  944, 667, 667,
    611,  278, 278, 278, 469, 556, 333, 556,  556, 500,  556,  556,  278, 556, 556,  222, 222, 500,
    222,  833, 556, 556, 556, 556, 333, 500,  278, 556,  500,  722,  500, 500, 500,  334, 260, 334,
    584,  350, 556, 350, 222, 556, 333, 1000, 556, 556,  333,  1000, 667, 333, 1000, 350, 611, 350,
    350,  222, 222, 333, 333, 350, 556, 1000, 333, 1000, 500,  333,  944, 350, 500,  667, 278, 333,
    556,  556, 556, 556, 260, 556, 333, 737,  370, 556,  584,  333,  737, 333, 400,  584, 333, 333,
    333,  556, 537, 278, 333, 333, 365, 556,  834, 834,  834,  611,  667, 667, 667,  667, 667, 667,
    1000, 722, 667, 667, 667, 667, 278, 278,  278, 278,  722,  722,  778, 778, 778,  778, 778, 584,
    778,  722, 722, 722, 722, 667, 667, 611,  556, 556,  556,  556,  556, 556, 889,  500, 556, 556,
    556,  556, 278, 278, 278, 278, 556, 556,  556, 556,  556,  556,  556, 584, 611,  556, 556, 556,
    556,  500, 556, 500,
};

// In thousandths of the font size, like the table above; one value does for the whole font because
// Courier is monospaced.
constexpr int kCourierWidth = 600;

// Changes ASCII letters alone, so the font name comparison does not depend on the locale.
std::string UpperCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    });
    return text;
}

// Width of Windows ANSI bytes in user units.
float WinAnsiWidth(const std::string& bytes) {
    const PdfDocument& doc = ipf_Document();
    float sum = 0;
    for (char byte : bytes) {
        // char may be signed, and a byte above 0x7F would then be a negative index without the
        // cast.
        sum += static_cast<float>(doc.charWidths[static_cast<uint8_t>(byte)]);
    }
    // Ten Courier characters at size 12 sum to 6000, which is 72 points, or 25.4 in a document
    // measured in millimetres.
    return sum / 1000.0f * (static_cast<float>(doc.fontSize) / doc.scale);
}

// Works in user units measured down from the top of the page and multiplies by k as each number is
// written. The cell's position is read from the document and not moved.
std::string CellOperators(float width, float height, const std::string& text, int border,
                          int alignment) {
    const PdfDocument& doc = ipf_Document();
    const float k = doc.scale;
    const float x = doc.x / k;
    const float y = doc.y / k;
    const float pageHeight = doc.currentPage->height / k;
    // Half of 28.35 points, rounded to a whole user unit: 14 in points, 5 in millimetres.
    const float margin = std::nearbyint(28.35f / k / 2.0f);

    std::string ops;
    if (border != 0) {
        // PDF counts y upwards from the bottom of the page, so the top edge is flipped and the
        // height is negative to draw downwards. In points, on a page 842 high, a cell at y 100
        // with height 20 runs from 742 down to 722.
        ops += ipf_TwoDecimals(x * k) + ' ' + ipf_TwoDecimals((pageHeight - y) * k) + ' ' +
               ipf_TwoDecimals(width * k) + ' ' + ipf_TwoDecimals(-height * k) + " re S ";
    }
    const std::string bytes = ipf_Utf8ToWinAnsi(text);
    if (!bytes.empty()) {
        const float textWidth = WinAnsiWidth(bytes);
        float dx = margin;
        // 3 aligns right, 2 centres, and any other value starts at the left margin. Text wider
        // than the cell is not cut or wrapped: centring 70 in a width of 50 gives a dx of -10.
        if (alignment == 3) {
            dx = width - margin - textWidth;
        } else if (alignment == 2) {
            dx = (width - textWidth) / 2.0f;
        }
        const float fontSize = static_cast<float>(doc.fontSize);
        // Puts the baseline 0.3 of the font size below the cell's middle, so that the letters look
        // centred. In points, with page height 842, y 100, height 20 and size 12, this is 842 -
        // (100 + 10 + 3.6) = 728.4.
        const float baseline = pageHeight - (y + 0.5f * height + 0.3f * fontSize / k);
        ops += "BT " + ipf_TwoDecimals((x + dx) * k) + ' ' + ipf_TwoDecimals(baseline * k) +
               " Td (" + ipf_EscapeText(bytes) + ") Tj ET";
    }
    return ops;
}

} // namespace

int pdf_SetFont(const std::string& name, int64_t size) {
    PdfDocument& doc = ipf_Document();
    // A document has one font object; a second call must not leave the first
    // number without an object.
    if (doc.fontNumber == 0) {
        doc.fontNumber = ipf_NextObjectNumber();
    }
    doc.fontName = name;
    doc.fontSize = size;
    doc.fontIndex = 1;
    // Courier and Helvetica are accepted in any letter case. Another name is an error and leaves
    // the width table as it was.
    const std::string upper = UpperCase(name);
    if (upper == "COURIER") {
        doc.charWidths.fill(kCourierWidth);
    } else if (upper == "HELVETICA") {
        std::copy(std::begin(kHelveticaWidths), std::end(kHelveticaWidths), doc.charWidths.begin());
    } else {
        return ipf_SetError(PDF_ERROR_INVALID_PARAMETERS, "pdf_SetFont", PDF_SITE_FONT_NAME);
    }
    return 0;
}

float pdf_GetStringWidth(const std::string& text) {
    // Measured after the conversion, since the width table is indexed by Windows ANSI bytes: a
    // letter such as é is two bytes in UTF-8 but counts once.
    return WinAnsiWidth(ipf_Utf8ToWinAnsi(text));
}

// Stored in points, so CellOperators divides by the scale to get back to user units.
int pdf_SetXY(float x, float y) {
    PdfDocument& doc = ipf_Document();
    doc.x = x * doc.scale;
    doc.y = y * doc.scale;
    return 0;
}

int pdf_Cell(float width, float height, const std::string& text, int border, int alignment) {
    PdfDocument& doc = ipf_Document();
    if (doc.currentPage == nullptr || doc.currentPage->content == nullptr) {
        return ipf_SetError(PDF_ERROR_INVALID_PARAMETERS, "pdf_Cell", PDF_SITE_CELL_NO_PAGE);
    }
    // Text operators naming a font the document lacks would make the page
    // unreadable.
    if (doc.fontNumber == 0) {
        return ipf_SetError(PDF_ERROR_INVALID_PARAMETERS, "pdf_Cell", PDF_SITE_CELL_NO_FONT);
    }
    PdfContent& content = *doc.currentPage->content;
    try {
        // Assigned, not appended: a page holds the operators of one cell, and a further call on
        // the same page replaces them.
        content.textOperators = CellOperators(width, height, text, border, alignment);
        // The font and size are written out now, so a later pdf_SetFont does not change the size
        // this page names. The font set here outlives its ET, as text state does in PDF, so text
        // objects after it can draw without naming a font.
        content.fontOperators = "BT /F" + std::to_string(doc.fontIndex) + ' ' +
                                ipf_TwoDecimals(static_cast<float>(doc.fontSize)) + " Tf ET";
    } catch (const std::bad_alloc&) {
        return ipf_SetError(PDF_ERROR_OUT_OF_MEMORY, "pdf_Cell", PDF_SITE_CELL_NO_PAGE);
    }
    return 0;
}

int pdf_SetDisplayMode(int zoomMode, int layoutMode) {
    PdfDocument& doc = ipf_Document();
    // Each mode is checked by itself: a value out of range is ignored without an error, and the
    // other one still takes effect.
    if (zoomMode >= PDF_ZOOM_FIT_PAGE && zoomMode <= PDF_ZOOM_FULL_SCREEN) {
        doc.zoomMode = zoomMode;
    }
    if (layoutMode == PDF_LAYOUT_SINGLE_PAGE || layoutMode == PDF_LAYOUT_ONE_COLUMN) {
        doc.layoutMode = layoutMode;
    }
    return 0;
}

int pdf_SetTitle(const std::string& text) {
    ipf_Document().title = text;
    return 0;
}

int pdf_SetAuthor(const std::string& text) {
    ipf_Document().author = text;
    return 0;
}

int pdf_SetCreator(const std::string& text) {
    ipf_Document().creator = text;
    return 0;
}
