#pragma once

#include "pdfwriter/PdfDocument.h"

#include <string>

// Entries of an image object's dictionary that depend on what the image holds
// beyond plain RGB JPEG data; the output step places them.

// The image's colour space: deviceSpace ("/DeviceRGB" and so on), or the
// space based on its colour profile when it has one.
std::string ipf_ColourSpace(const PdfImage& image, const char* deviceSpace);

// The colour space, bits and filter of JPEG data: RGB, grey or CMYK, the
// latter with an inverted decode array for inverted inks; RGB components
// with their decode parameters.
std::string ipf_JpegImageEntries(const PdfImage& image);

// "/SMask n 0 R" and a line feed when the image has a soft mask, else "".
std::string ipf_SoftMaskEntry(const PdfImage& image);
