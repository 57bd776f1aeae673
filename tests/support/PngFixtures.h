#pragma once

// PNG data made in memory: encoded by libpng from pixels, or put together
// chunk by chunk where a test needs a layout no encoder writes.

#include "Pixels.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct PngOptions {
    int colourType = 2; // 0 grey, 2 truecolour, 3 palette
    Bytes palette;      // RGB triples for colour type 3
    // Small compression buffers split the pixel stream over many IDAT chunks.
    size_t compressionBufferSize = 8192;
    bool textChunkBeforeData = false;
};

// 8 bits per sample, not interlaced; empty when libpng refuses.
Bytes MakePng(const Pixels& pixels, const PngOptions& options);

// A chunk with a correct CRC.
Bytes PngChunk(const std::string& type, const Bytes& data);
// The PNG signature, an IHDR of the given facts, the chunks and IEND.
Bytes MakePngOfChunks(uint32_t width, uint32_t height, int bitDepth, int colourType,
                      const std::vector<std::pair<std::string, Bytes>>& chunks);
// The PNG's bytes with a chunk inserted right after the first IDAT chunk.
Bytes InsertAfterFirstIdat(const Bytes& png, const Bytes& chunk);
// The types of the chunks after the signature, in order, up to the data's end
// or the first chunk that does not fit in it.
std::vector<std::string> PngChunkTypes(const Bytes& png);

// zlib data of the bytes.
Bytes Deflate(const Bytes& data, int level = 9);

} // namespace testsupport
