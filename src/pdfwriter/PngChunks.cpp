#include "pdfwriter/PngChunks.h"

#include "pdfwriter/PdfMemory.h"

#include <cstring>
#include <string_view>

namespace {

// The signature and the header chunk with its 13 data bytes.
constexpr int64_t kFirstChunkOffset = 33;
constexpr int64_t kChunkFrame = 12; // length, type and CRC

uint32_t ReadBigEndian32(const uint8_t* bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
           uint32_t{bytes[3]};
}

struct Chunk {
    int64_t dataOffset = 0;
    int64_t length = 0;
    std::string_view type;
};

// Calls visit(chunk) for each chunk up to IEND. visit returns false to stop.
// Returns true when IEND was reached within the data with every chunk whole.
template <typename Visit> bool WalkChunks(const uint8_t* data, int64_t dataLength, Visit&& visit) {
    if (data == nullptr) {
        return false;
    }
    int64_t offset = kFirstChunkOffset;
    for (;;) {
        if (offset + 8 > dataLength) {
            return false;
        }
        Chunk chunk;
        chunk.length = ReadBigEndian32(data + offset);
        chunk.type = std::string_view(reinterpret_cast<const char*>(data + offset + 4), 4);
        chunk.dataOffset = offset + 8;
        if (chunk.type == "IEND") {
            return true;
        }
        if (chunk.dataOffset + chunk.length > dataLength) {
            return false;
        }
        if (!visit(chunk)) {
            return false;
        }
        // A chunk without data that is not IEND ends the walk before IEND.
        if (chunk.length == 0) {
            return false;
        }
        offset += chunk.length + kChunkFrame;
    }
}

} // namespace

bool ipf_CheckPngHeader(const uint8_t* data, int64_t dataLength, int colour) {
    static constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (data == nullptr || dataLength < kFirstChunkOffset) {
        return false;
    }
    if (std::memcmp(data, signature, sizeof signature) != 0 || ReadBigEndian32(data + 8) != 13 ||
        std::memcmp(data + 12, "IHDR", 4) != 0) {
        return false;
    }
    const uint8_t bitDepth = data[24];
    const uint8_t colourType = data[25];
    const uint8_t compression = data[26];
    const uint8_t filter = data[27];
    const uint8_t interlace = data[28];
    const uint8_t expectedType = colour == 1 ? 2 : colour == 2 ? 3 : 0;
    return bitDepth == 8 && colourType == expectedType && compression == 0 && filter == 0 &&
           interlace == 0;
}

int ipf_CalcRawDataSizePNG(const uint8_t* data, int64_t dataLength, int64_t& total) {
    int64_t sum = 0;
    const bool reachedEnd = WalkChunks(data, dataLength, [&](const Chunk& chunk) {
        if (chunk.type == "IDAT") {
            sum += chunk.length;
        }
        return true;
    });
    if (!reachedEnd) {
        return 5;
    }
    total = sum;
    return 0;
}

PdfDataBlock ipf_CopyPngImageData(const uint8_t* data, int64_t dataLength, int64_t total) {
    PdfDataBlock block = ipf_AllocateBlock(total);
    if (!block.bytes) {
        return block;
    }
    int64_t position = 0;
    WalkChunks(data, dataLength, [&](const Chunk& chunk) {
        if (chunk.type == "IDAT") {
            if (position + chunk.length > total) {
                return false;
            }
            std::memcpy(block.bytes.get() + position, data + chunk.dataOffset,
                        static_cast<size_t>(chunk.length));
            position += chunk.length;
        }
        return true;
    });
    return block;
}

PdfDataBlock ipf_CopyPngPalette(const uint8_t* data, int64_t dataLength) {
    int64_t paletteOffset = -1;
    int64_t paletteLength = 0;
    WalkChunks(data, dataLength, [&](const Chunk& chunk) {
        if (chunk.type == "PLTE") {
            paletteOffset = chunk.dataOffset;
            paletteLength = chunk.length;
        }
        return true;
    });
    if (paletteOffset < 0) {
        return {};
    }
    PdfDataBlock block = ipf_AllocateBlock(paletteLength);
    if (block.bytes) {
        std::memcpy(block.bytes.get(), data + paletteOffset, static_cast<size_t>(paletteLength));
    }
    return block;
}
