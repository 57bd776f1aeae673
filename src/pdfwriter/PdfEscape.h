#pragma once

#include <string>
#include <string_view>

// The forms texts and names take inside the file.

// A literal string's content: backslashes doubled, parentheses escaped and CR
// written as \r, so that it reads back byte for byte.
std::string ipf_EscapeText(std::string_view text);

// A document information string: plain ASCII as an escaped literal string in
// parentheses, anything else as a UTF-16BE hex string with a byte order mark.
std::string ipf_InfoString(std::string_view utf8);

// A name's characters after the slash; bytes a name cannot hold as they are
// are written as #xx.
std::string ipf_NameText(std::string_view name);
