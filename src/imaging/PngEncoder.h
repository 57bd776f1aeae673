#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace imaging {

// How far deflate looks for repeated bytes (zlib's deflateTune): a match this
// long is good enough to search less, one this long to take lazily, one this
// long to stop, and at most this many earlier places are tried.
struct DeflateSearch {
    int goodLength = 0;
    int lazyMatch = 0;
    int niceLength = 0;
    int maxChain = 0; // 0: the level's own search
};

// Compression settings of the PNG encoder; the defaults are the ones the
// lossless benchmark chose: level 6 with half its chain of tries and matches
// taken up to their longest, a little larger than level 6 with its own search
// and about a quarter faster.
struct PngSettings {
    int zlibLevel = 6;
    // 0 to 4: that PNG filter on every row; -1: each row's filter chosen by
    // the row (the one whose bytes have the least entropy).
    int filter = -1;
    int strategy = 1; // zlib's Z_FILTERED
    int memLevel = 9;
    DeflateSearch search = {8, 16, 258, 64};
    // About the filtered bytes of one strip: strips are compressed on their
    // own, on several threads when the caller has helpers (concurrency/Parts.h).
    size_t stripBytes = size_t(256) << 10;
};

// Encodes a Format_RGB888 image as an 8-bit truecolour, non-interlaced PNG with
// only the IHDR, IDAT and IEND chunks into out, sized exactly; a
// Format_Grayscale8 image the same way as 8-bit greyscale. The bytes depend on
// the image and the settings alone, not on the threads that made them. 0; 2
// for a null image or another format; 3 when memory fails.
int EncodePngImage(const QImage& image, std::vector<uint8_t>& out,
                   const PngSettings& settings = PngSettings());

// Whether the encoder with the default settings compresses an RGB image of
// this size in more than one strip, so that its work falls into parts.
bool PngEncodedInParts(int width, int height);

} // namespace imaging
