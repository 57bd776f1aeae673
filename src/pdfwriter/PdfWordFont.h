#pragma once

#include "pdfwriter/PdfDocument.h"

#include <string>

// The font of the invisible text layers (PdfDocument::wordFont). Its objects
// follow the header line's font in the file.

// The resource name the text layers' operators use.
inline constexpr char kWordFontResource[] = "FW";

// A TrueType font of two glyphs, .notdef and one more, both empty and 500
// units of 1000 wide, 800 above the baseline and 200 below: what the text
// layers draw in, so that no reader paints a stroke of them whatever their
// render mode.
std::string ipf_GlyphlessTrueType();

// Makes doc.wordFont's objects; nothing without a word font. Throws
// std::bad_alloc.
void ipf_BuildWordFontObjects(PdfDocument& doc);
