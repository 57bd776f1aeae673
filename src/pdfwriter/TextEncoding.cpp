/*
 * Decodes UTF-8 one character at a time and writes it out as Windows-1252, UTF-16BE or plain code
 * points. The three converters run the same loop around one decoder, which takes the shared
 * position and moves it on. Bad input never fails a conversion; it becomes a replacement
 * character.
 */
#include "pdfwriter/TextEncoding.h"

#include <cstdint>

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes the character at text[position] and advances position past it. An
// invalid sequence yields one U+FFFD for its longest valid beginning, so that
// a valid character right after it is not lost.
char32_t DecodeUtf8(std::string_view text, size_t& position) {
    const auto byteAt = [&](size_t index) { return static_cast<uint8_t>(text[index]); };
    // Needs position below text.size(), which the converters' loops ensure. Every path moves
    // position on by at least one byte, so those loops end.
    const uint8_t lead = byteAt(position);
    if (lead < 0x80) {
        ++position;
        return lead;
    }
    size_t length = 0;
    char32_t value = 0;
    // The second byte's range excludes overlong forms, surrogates and values
    // above U+10FFFF.
    uint8_t secondLow = 0x80;
    uint8_t secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        // For example, E0 80 would begin an overlong form and ED A0 the surrogate U+D800, so both
        // are refused at the second byte.
        secondLow = lead == 0xE0 ? 0xA0 : 0x80;
        secondHigh = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        secondLow = lead == 0xF0 ? 0x90 : 0x80;
        secondHigh = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        // Stray continuation bytes and the leads C0, C1 and F5 to FF are passed one at a time.
        ++position;
        return kReplacementCharacter;
    }
    for (size_t i = 1; i < length; ++i) {
        const bool inText = position + i < text.size();
        const uint8_t next = inText ? byteAt(position + i) : 0;
        const uint8_t low = i == 1 ? secondLow : 0x80;
        const uint8_t high = i == 1 ? secondHigh : 0xBF;
        if (!inText || next < low || next > high) {
            // Skips only the bytes accepted so far: E2 82 41 gives U+FFFD for the first two, and
            // the next call reads 41 as "A".
            position += i;
            return kReplacementCharacter;
        }
        // Each byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
        value = (value << 6) | (next & 0x3F);
    }
    position += length;
    return value;
}

// Characters of the codes 0x80 to 0x9F; 0 marks a code without a character.
constexpr char16_t kWinAnsiHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char WinAnsiByte(char32_t character) {
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) {
        return static_cast<char>(character);
    }
    for (int code = 0; code < 32; ++code) {
        if (kWinAnsiHighControls[code] != 0 && kWinAnsiHighControls[code] == character) {
            return static_cast<char>(0x80 + code);
        }
    }
    // U+FFFD ends here, and so do the control characters U+0080 to U+009F.
    return '?';
}

void AppendUtf16Unit(std::string& out, char32_t unit) {
    out += static_cast<char>((unit >> 8) & 0xFF);
    out += static_cast<char>(unit & 0xFF);
}

} // namespace

bool ipf_IsAscii(std::string_view text) {
    for (char byte : text) {
        // Where char is signed, these bytes are negative, so the comparison needs the cast.
        if (static_cast<uint8_t>(byte) >= 0x80) {
            return false;
        }
    }
    return true;
}

std::string ipf_Utf8ToWinAnsi(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t position = 0;
    while (position < text.size()) {
        out += WinAnsiByte(DecodeUtf8(text, position));
    }
    return out;
}

std::string ipf_Utf8ToUtf16Be(std::string_view text) {
    std::string out;
    // Always enough: one input byte yields at most two output bytes, and a four-byte character
    // yields four.
    out.reserve(text.size() * 2);
    size_t position = 0;
    while (position < text.size()) {
        const char32_t character = DecodeUtf8(text, position);
        if (character >= 0x10000) {
            // U+1F600 leaves the offset 0xF600, which gives the pair D83D DE00.
            const char32_t offset = character - 0x10000;
            AppendUtf16Unit(out, 0xD800 + (offset >> 10));
            AppendUtf16Unit(out, 0xDC00 + (offset & 0x3FF));
        } else {
            // The decoder refuses surrogates, so a unit written here cannot be mistaken for half
            // of a pair.
            AppendUtf16Unit(out, character);
        }
    }
    return out;
}

std::u32string ipf_Utf8ToCodePoints(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    size_t position = 0;
    while (position < text.size()) {
        out += DecodeUtf8(text, position);
    }
    return out;
}
