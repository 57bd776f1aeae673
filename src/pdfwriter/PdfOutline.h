#pragma once

#include "pdfwriter/PdfDocument.h"

#include <string>

// The document outline: one entry per page that asked for one, in page order,
// under one root. Its objects come after the images in the file.

// Fills doc.outlineObjects with the root and the entries, their texts made;
// empties it when no page has an entry. Throws std::bad_alloc.
void ipf_BuildOutlineObjects(PdfDocument& doc);

// The catalog's entries for the outline: the root, and a page mode that shows
// the outline when the viewer opens (kept for leaving full screen when the
// document opens in full screen); "" without an outline.
std::string ipf_OutlineCatalogEntries(const PdfDocument& doc);
