#pragma once

#include <string>
#include <string_view>

// Conversions of the caller's UTF-8 texts into the encodings of the file.
// Bytes that are not valid UTF-8 count as U+FFFD.

// True when every byte is below 0x80.
bool ipf_IsAscii(std::string_view text);

// Windows-1252 bytes; a character that encoding cannot hold becomes "?".
std::string ipf_Utf8ToWinAnsi(std::string_view text);

// UTF-16BE bytes, without a byte order mark.
std::string ipf_Utf8ToUtf16Be(std::string_view text);

// The characters of the text, one code point each.
std::u32string ipf_Utf8ToCodePoints(std::string_view text);
