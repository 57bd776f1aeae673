#pragma once

#include "pdfwriter/PdfDocument.h"

#include <cstdint>

// What the PDF writer takes of PNG data in memory, walking its chunks as
// ImageFileStructure.h does. Only the compressed pixel stream and the palette
// are taken; the pixels are never decoded.

// True when the data starts with a PNG signature and a header that the file
// can declare: 8 bits per sample, not interlaced, and the colour type of
// colour (1 truecolour, 2 palette, 3 greyscale).
bool ipf_CheckPngHeader(const uint8_t* data, int64_t dataLength, int colour);

// Sums the lengths of the IDAT chunks up to IEND; code 5 when the walk stops
// before IEND or would read past the data.
int ipf_CalcRawDataSizePNG(const uint8_t* data, int64_t dataLength, int64_t& total);

// A block of total bytes holding the IDAT data in chunk order; empty when
// memory is short.
PdfDataBlock ipf_CopyPngImageData(const uint8_t* data, int64_t dataLength, int64_t total);

// A copy of the last PLTE chunk's data; empty when there is none or memory is
// short.
PdfDataBlock ipf_CopyPngPalette(const uint8_t* data, int64_t dataLength);
