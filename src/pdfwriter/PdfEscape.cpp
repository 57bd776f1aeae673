/*
 * Turns text into the bytes a PDF takes for strings and names, byte by byte and without state.
 * ipf_InfoString chooses between the escaped literal and hex; the hex and name forms share
 * AppendHex.
 */
#include "pdfwriter/PdfEscape.h"

#include "pdfwriter/TextEncoding.h"

#include <cstdint>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendHex(std::string& out, uint8_t byte) {
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0F];
}

} // namespace

std::string ipf_EscapeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // A reader takes a raw CR, or CR LF, for a single LF; a raw LF reads
        // as itself.
        if (c == '\r') {
            out += "\\r";
            continue;
        }
        if (c == '\\' || c == '(' || c == ')') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

std::string ipf_InfoString(std::string_view utf8) {
    if (ipf_IsAscii(utf8)) {
        return std::string("(").append(ipf_EscapeText(utf8)).append(")");
    }
    const std::string utf16 = ipf_Utf8ToUtf16Be(utf8);
    // "é" is 00 E9 in UTF-16BE and gives <FEFF00E9>; the last 1 reserved is for the closing
    // bracket.
    std::string out = "<FEFF";
    out.reserve(out.size() + utf16.size() * 2 + 1);
    for (char byte : utf16) {
        AppendHex(out, static_cast<uint8_t>(byte));
    }
    out += '>';
    return out;
}

std::string ipf_NameText(std::string_view name) {
    std::string out;
    for (char c : name) {
        const auto byte = static_cast<uint8_t>(c);
        const bool delimiter = std::string_view("()<>[]{}/%#").find(c) != std::string_view::npos;
        // A space becomes #20, and # itself #23, so that a reader does not take it for the start
        // of an escape.
        if (byte < 0x21 || byte > 0x7E || delimiter) {
            out += '#';
            AppendHex(out, byte);
        } else {
            out += c;
        }
    }
    return out;
}
