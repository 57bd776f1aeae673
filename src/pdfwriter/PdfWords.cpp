#include "pdfwriter/PdfWriter.h"

#include "pdfwriter/PdfDocument.h"
#include "pdfwriter/PdfError.h"
#include "pdfwriter/PdfMemory.h"
#include "pdfwriter/PdfNumber.h"
#include "pdfwriter/PdfWordFont.h"
#include "pdfwriter/TextEncoding.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace {

// Identity-H codes are two bytes; code 0 is .notdef.
constexpr size_t kMostCodes = 0xFFFF;
// The glyphs' width in thousandths of the font size (PdfWordFont.h).
constexpr float kGlyphWidth = 0.5f;
// The part of the font size above the baseline (PdfWordFont.h): the rest is
// below it, so that readers that take a word's box from the font's ascent
// and descent find the box drawn.
constexpr float kAscent = 0.8f;
// The narrowest a space between two words is drawn, in points: a gap of
// nothing still separates them for a reader that extracts the text.
constexpr float kNarrowestSpace = 0.01f;

// Beyond this many points from the page's corner a word is nowhere a reader
// looks, and its numbers would only grow the file.
constexpr float kFarthestPoint = 1.0e6f;

bool Drawable(float x, float baseline, float size, float width) {
    for (float value : {x, baseline, size, width}) {
        if (!std::isfinite(value) || std::fabs(value) > kFarthestPoint) {
            return false;
        }
    }
    // Too small for two decimals.
    return size >= 0.01f && width >= 0.01f;
}

bool UsableBox(const PdfWord& word) {
    for (float value : {word.left, word.top, word.width, word.height}) {
        if (!std::isfinite(value)) {
            return false;
        }
    }
    return word.width > 0 && word.height > 0;
}

// The hexadecimal codes of the text's characters, giving each new character
// the next free code; characters beyond the last code are left out. count
// receives the number of codes.
std::string CodesOf(PdfWordFont& font, std::u32string_view characters, size_t& count) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    count = 0;
    for (char32_t character : characters) {
        // Controls have no place in a text layer.
        if (character < 0x20 || (character >= 0x7F && character < 0xA0)) {
            continue;
        }
        uint16_t code = 0;
        if (const auto found = font.codes.find(character); found != font.codes.end()) {
            code = found->second;
        } else if (font.codePoints.size() < kMostCodes) {
            font.codePoints += character;
            code = static_cast<uint16_t>(font.codePoints.size());
            font.codes.emplace(character, code);
        } else {
            continue;
        }
        for (int shift = 12; shift >= 0; shift -= 4) {
            hex += kDigits[(code >> shift) & 0xF];
        }
        ++count;
    }
    return hex;
}

// The operators that draw count codes at (x, baseline), size points high,
// fitted to width points.
std::string DrawnCodes(const std::string& hex, size_t count, float x, float baseline, float size,
                       float width) {
    const float natural = static_cast<float>(count) * kGlyphWidth * size;
    const float scaling = 100.0f * width / natural;
    // Appended piece by piece: GCC 12 at -O3 takes a literal put before a
    // temporary string for an overlapping copy (-Wrestrict).
    std::string drawn = "/";
    for (const std::string& piece :
         {std::string(kWordFontResource), std::string(" "), ipf_TwoDecimals(size),
          std::string(" Tf "), ipf_TwoDecimals(scaling), std::string(" Tz 1 0 0 1 "),
          ipf_TwoDecimals(x), std::string(" "), ipf_TwoDecimals(baseline), std::string(" Tm <"),
          hex, std::string("> Tj\n")}) {
        drawn += piece;
    }
    return drawn;
}

std::string LayerOperators(PdfDocument& doc, const std::vector<PdfWord>& words) {
    const float k = doc.scale;
    const float pageHeight = doc.currentPage->height;
    PdfWordFont& font = *doc.wordFont;
    std::string ops;
    for (size_t i = 0; i < words.size(); ++i) {
        const PdfWord& word = words[i];
        if (!UsableBox(word)) {
            continue;
        }
        const float x = word.left * k;
        const float size = word.height * k;
        const float baseline = pageHeight - (word.top + kAscent * word.height) * k;
        const float width = word.width * k;
        if (!Drawable(x, baseline, size, width)) {
            continue;
        }
        size_t count = 0;
        const std::string hex = CodesOf(font, ipf_Utf8ToCodePoints(word.text), count);
        if (count == 0) {
            continue;
        }
        ops += DrawnCodes(hex, count, x, baseline, size, width);
        const bool nextOnLine = !word.endsLine && i + 1 < words.size() && UsableBox(words[i + 1]);
        if (nextOnLine) {
            size_t spaceCount = 0;
            const std::string space = CodesOf(font, U" ", spaceCount);
            const float gap =
                std::clamp(words[i + 1].left * k - (x + width), kNarrowestSpace, kFarthestPoint);
            if (spaceCount == 1) {
                ops += DrawnCodes(space, 1, x + width, baseline, size, gap);
            }
        }
    }
    if (ops.empty()) {
        return ops;
    }
    return "BT\n3 Tr\n" + ops + "ET";
}

} // namespace

int pdf_AddWordLayer(const std::vector<PdfWord>& words) {
    PdfDocument& doc = ipf_Document();
    if (doc.currentPage == nullptr || doc.currentPage->content == nullptr) {
        return ipf_SetError(PDF_ERROR_INVALID_PARAMETERS, "pdf_AddWordLayer",
                            PDF_SITE_WORDS_NO_PAGE);
    }
    const bool hadFont = doc.wordFont != nullptr;
    if (!hadFont && !ipf_TryAllocate([&] { doc.wordFont = std::make_unique<PdfWordFont>(); })) {
        return ipf_SetError(PDF_ERROR_OUT_OF_MEMORY, "pdf_AddWordLayer", PDF_SITE_WORDS_MEMORY);
    }
    std::string ops;
    if (!ipf_TryAllocate([&] { ops = LayerOperators(doc, words); })) {
        return ipf_SetError(PDF_ERROR_OUT_OF_MEMORY, "pdf_AddWordLayer", PDF_SITE_WORDS_MEMORY);
    }
    doc.currentPage->content->wordOperators = std::move(ops);
    PdfWordFont& font = *doc.wordFont;
    // The font's objects are numbered with the first page that draws in it: a
    // document without text has none of them.
    if (font.fontNumber == 0 && !font.codePoints.empty()) {
        font.fontNumber = ipf_NextObjectNumber();
        font.descendantNumber = ipf_NextObjectNumber();
        font.descriptorNumber = ipf_NextObjectNumber();
        font.fontFileNumber = ipf_NextObjectNumber();
        font.toUnicodeNumber = ipf_NextObjectNumber();
        font.cidToGidNumber = ipf_NextObjectNumber();
    }
    return 0;
}
