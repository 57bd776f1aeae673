#pragma once

#include <QImage>
#include <cstdint>
#include <vector>

namespace imaging {

// Encodes a Format_RGB888 image as a baseline JPEG (YCbCr, 4:2:0, standard
// Huffman tables) at quality 1..100 into out, sized exactly. 0; 3 when memory
// fails.
int EncodeJpegImage(const QImage& image, int quality, std::vector<uint8_t>& out);

} // namespace imaging
