#include "pdfwriter/PdfWordFont.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace {

void Put16(std::string& out, uint32_t value) {
    out += static_cast<char>((value >> 8) & 0xFF);
    out += static_cast<char>(value & 0xFF);
}

void Put32(std::string& out, uint32_t value) {
    Put16(out, value >> 16);
    Put16(out, value & 0xFFFF);
}

uint32_t TableChecksum(std::string_view table) {
    uint32_t sum = 0;
    for (size_t i = 0; i < table.size(); i += 4) {
        uint32_t word = 0;
        for (size_t j = 0; j < 4; ++j) {
            const size_t index = i + j;
            word = (word << 8) | (index < table.size() ? static_cast<uint8_t>(table[index]) : 0);
        }
        sum += word;
    }
    return sum;
}

constexpr uint32_t kUnitsPerEm = 1000;
constexpr uint32_t kGlyphWidth = 500;
constexpr uint32_t kGlyphCount = 2;
// Above and below the baseline, of 1000 units: the words' boxes are their
// lines' height, descenders included.
constexpr uint32_t kAscent = 800;
constexpr uint32_t kDescent = 200;

std::string HeadTable() {
    std::string t;
    Put32(t, 0x00010000); // version
    Put32(t, 0x00010000); // font revision
    Put32(t, 0);          // checksum adjustment, set once the font is whole
    Put32(t, 0x5F0F3CF5); // magic number
    Put16(t, 0x000B);     // baseline at y 0, integer scaling, left side bearing at x 0
    Put16(t, kUnitsPerEm);
    Put32(t, 0); // created and modified: no date, so that the bytes never change
    Put32(t, 0);
    Put32(t, 0);
    Put32(t, 0);
    Put16(t, 0); // bounding box 0 -200 500 800
    Put16(t, 0x10000 - kDescent);
    Put16(t, kGlyphWidth);
    Put16(t, kAscent);
    Put16(t, 0); // style
    Put16(t, 3); // smallest readable size
    Put16(t, 2); // direction hint
    Put16(t, 0); // short offsets in loca
    Put16(t, 0); // glyph data format
    return t;
}

std::string HheaTable() {
    std::string t;
    Put32(t, 0x00010000);
    Put16(t, kAscent);            // ascender
    Put16(t, 0x10000 - kDescent); // descender, below the baseline
    Put16(t, 0);                  // line gap
    Put16(t, kGlyphWidth);        // widest advance
    Put16(t, 0);                  // least left side bearing
    Put16(t, 0);                  // least right side bearing
    Put16(t, 0);                  // widest extent
    Put16(t, 1);                  // caret upright
    Put16(t, 0);
    Put16(t, 0);
    for (int i = 0; i < 5; ++i) {
        Put16(t, 0); // reserved, and the metric data format
    }
    Put16(t, kGlyphCount);
    return t;
}

std::string MaxpTable() {
    std::string t;
    Put32(t, 0x00010000);
    Put16(t, kGlyphCount);
    for (int i = 0; i < 13; ++i) {
        // Points, contours, zones (2 means the twilight zone is there) and the
        // rest: nothing.
        Put16(t, i == 4 ? 2 : 0);
    }
    return t;
}

std::string HmtxTable() {
    std::string t;
    for (uint32_t glyph = 0; glyph < kGlyphCount; ++glyph) {
        Put16(t, kGlyphWidth);
        Put16(t, 0);
    }
    return t;
}

// Every glyph starts and ends at 0: all are empty.
std::string LocaTable() {
    std::string t;
    for (uint32_t i = 0; i <= kGlyphCount; ++i) {
        Put16(t, 0);
    }
    return t;
}

// A character map of the one segment that must end every map: no character
// has a glyph of its own, the codes of the PDF choose the glyphs.
std::string CmapTable() {
    std::string t;
    Put16(t, 0); // version
    Put16(t, 1); // one subtable
    Put16(t, 3); // Windows, Unicode BMP
    Put16(t, 1);
    Put32(t, 12);
    Put16(t, 4);  // format
    Put16(t, 24); // length
    Put16(t, 0);  // language
    Put16(t, 2);  // segments times 2
    Put16(t, 2);  // search range
    Put16(t, 0);  // entry selector
    Put16(t, 0);  // range shift
    Put16(t, 0xFFFF);
    Put16(t, 0);
    Put16(t, 0xFFFF);
    Put16(t, 1);
    Put16(t, 0);
    return t;
}

std::string NameTable() {
    std::string t;
    Put16(t, 0); // format
    Put16(t, 0); // no names
    Put16(t, 6); // where the strings would start
    return t;
}

std::string PostTable() {
    std::string t;
    Put32(t, 0x00030000); // no glyph names
    for (int i = 0; i < 7; ++i) {
        Put32(t, 0);
    }
    return t;
}

std::string Reference(int64_t number) {
    return std::to_string(number) + " 0 R";
}

std::string ObjectStart(int64_t number) {
    return std::to_string(number) + " 0 obj\n";
}

std::string StreamObject(int64_t number, const std::string& entries, const std::string& data) {
    return ObjectStart(number) + "<<" + entries + "/Length " + std::to_string(data.size()) +
           ">>\nstream\n" + data + "\nendstream\nendobj\n";
}

std::string Hex4(uint32_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(4, '0');
    for (int i = 3; i >= 0; --i) {
        text[static_cast<size_t>(i)] = kDigits[value & 0xF];
        value >>= 4;
    }
    return text;
}

// UTF-16BE of one character in hexadecimal: a surrogate pair beyond the BMP.
std::string Utf16Hex(char32_t character) {
    if (character >= 0x10000) {
        const char32_t offset = character - 0x10000;
        return Hex4(0xD800 + (offset >> 10)) + Hex4(0xDC00 + (offset & 0x3FF));
    }
    return Hex4(character);
}

// A map can list at most 100 codes in one block.
constexpr size_t kCodesPerBlock = 100;

std::string ToUnicodeMap(const std::u32string& codePoints) {
    std::string map = "/CIDInit /ProcSet findresource begin\n"
                      "12 dict begin\n"
                      "begincmap\n"
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                      "/CMapName /Adobe-Identity-UCS def\n"
                      "/CMapType 2 def\n"
                      "1 begincodespacerange\n"
                      "<0000> <FFFF>\n"
                      "endcodespacerange\n";
    for (size_t first = 0; first < codePoints.size(); first += kCodesPerBlock) {
        const size_t count = std::min(kCodesPerBlock, codePoints.size() - first);
        map += std::to_string(count) + " beginbfchar\n";
        for (size_t i = first; i < first + count; ++i) {
            // Appended piece by piece, as GCC 12 at -O3 warns of a literal put
            // before a temporary string.
            map += '<';
            map += Hex4(static_cast<uint32_t>(i + 1));
            map += "> <";
            map += Utf16Hex(codePoints[i]);
            map += ">\n";
        }
        map += "endbfchar\n";
    }
    map += "endcmap\n"
           "CMapName currentdict /CMap defineresource pop\n"
           "end\n"
           "end";
    return map;
}

// Code 0 draws .notdef, every other code the empty glyph 1.
std::string CidToGidMap(size_t codeCount) {
    std::string map;
    map.reserve((codeCount + 1) * 2);
    Put16(map, 0);
    for (size_t i = 0; i < codeCount; ++i) {
        Put16(map, 1);
    }
    return map;
}

constexpr char kFontName[] = "/InvisibleText";

} // namespace

std::string ipf_GlyphlessTrueType() {
    struct Table {
        const char* tag;
        std::string data;
    };
    // In the order of their tags, as the directory must list them.
    std::array<Table, 9> tables{{
        {"cmap", CmapTable()},
        {"glyf", std::string()},
        {"head", HeadTable()},
        {"hhea", HheaTable()},
        {"hmtx", HmtxTable()},
        {"loca", LocaTable()},
        {"maxp", MaxpTable()},
        {"name", NameTable()},
        {"post", PostTable()},
    }};
    std::string font;
    Put32(font, 0x00010000);
    Put16(font, tables.size());
    Put16(font, 128); // search range: 16 times the largest power of two in 9
    Put16(font, 3);
    Put16(font, tables.size() * 16 - 128);
    uint32_t offset = 12 + 16 * static_cast<uint32_t>(tables.size());
    size_t headOffset = 0;
    for (const Table& table : tables) {
        font.append(table.tag, 4);
        Put32(font, TableChecksum(table.data));
        Put32(font, offset);
        Put32(font, static_cast<uint32_t>(table.data.size()));
        if (std::string_view(table.tag) == "head") {
            headOffset = offset;
        }
        offset += static_cast<uint32_t>((table.data.size() + 3) / 4 * 4);
    }
    for (const Table& table : tables) {
        font += table.data;
        font.append((4 - table.data.size() % 4) % 4, '\0');
    }
    const uint32_t adjustment = 0xB1B0AFBA - TableChecksum(font);
    std::string adjustmentBytes;
    Put32(adjustmentBytes, adjustment);
    font.replace(headOffset + 8, 4, adjustmentBytes);
    return font;
}

void ipf_BuildWordFontObjects(PdfDocument& doc) {
    if (!doc.wordFont) {
        return;
    }
    PdfWordFont& font = *doc.wordFont;
    font.objects.clear();
    const auto add = [&font](int64_t number, std::string text) {
        font.objects.push_back({number, {std::move(text), 0}});
    };
    add(font.fontNumber,
        ObjectStart(font.fontNumber) + "<<\n/Type /Font\n/Subtype /Type0\n/BaseFont " + kFontName +
            "\n/Encoding /Identity-H\n/DescendantFonts [" + Reference(font.descendantNumber) +
            "]\n/ToUnicode " + Reference(font.toUnicodeNumber) + "\n>>\nendobj\n");
    add(font.descendantNumber,
        ObjectStart(font.descendantNumber) + "<<\n/Type /Font\n/Subtype /CIDFontType2\n/BaseFont " +
            kFontName +
            "\n/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>\n"
            "/FontDescriptor " +
            Reference(font.descriptorNumber) + "\n/DW " + std::to_string(kGlyphWidth) +
            "\n/CIDToGIDMap " + Reference(font.cidToGidNumber) + "\n>>\nendobj\n");
    add(font.descriptorNumber, ObjectStart(font.descriptorNumber) +
                                   "<<\n/Type /FontDescriptor\n/FontName " + kFontName +
                                   "\n/Flags 5\n/FontBBox [0 -200 500 800]\n/ItalicAngle 0\n"
                                   "/Ascent 800\n/Descent -200\n/CapHeight 800\n/StemV 80\n"
                                   "/FontFile2 " +
                                   Reference(font.fontFileNumber) + "\n>>\nendobj\n");
    const std::string trueType = ipf_GlyphlessTrueType();
    add(font.fontFileNumber,
        StreamObject(font.fontFileNumber, "/Length1 " + std::to_string(trueType.size()) + " ",
                     trueType));
    add(font.toUnicodeNumber,
        StreamObject(font.toUnicodeNumber, "", ToUnicodeMap(font.codePoints)));
    add(font.cidToGidNumber,
        StreamObject(font.cidToGidNumber, "", CidToGidMap(font.codePoints.size())));
}
