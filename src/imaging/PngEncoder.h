#pragma once

#include <QImage>
#include <cstdint>
#include <vector>

namespace imaging {

// Compression settings of the PNG encoder; the defaults are the ones the
// imaging benchmark chose.
struct PngSettings {
    int zlibLevel = 3;
    int filters = 0x10; // libpng's PNG_FILTER_* mask (0x10: Sub); -1 for libpng's choice
};

// Encodes a Format_RGB888 image as an 8-bit truecolour, non-interlaced PNG with
// only the IHDR, IDAT and IEND chunks into out, sized exactly; a
// Format_Grayscale8 image the same way as 8-bit greyscale. 0; 3 when memory
// fails.
int EncodePngImage(const QImage& image, std::vector<uint8_t>& out,
                   const PngSettings& settings = PngSettings());

} // namespace imaging
