/*
 * Checks whether PNG data has the form the writer takes, and copies its compressed pixel stream
 * and palette without decoding them. The size function comes before the copy function, since its
 * total sets the size of the block that the copy fills. These two and the palette lookup share one
 * walk over the chunks, which starts behind the header.
 */
#include "pdfwriter/PngChunks.h"

#include "pdfwriter/ImageFileStructure.h"
#include "pdfwriter/PdfMemory.h"

#include <cstring>
#include <optional>

namespace {

using imagefile::PngChunk;

size_t SizeOf(int64_t dataLength) {
    // A negative length counts as no data; cast directly, -1 would become a huge size.
    return dataLength > 0 ? static_cast<size_t>(dataLength) : 0;
}

// Calls visit(chunk) for each chunk after the header up to IEND. visit returns
// false to stop. Returns true when IEND was reached within the data with every
// chunk's data whole.
template <typename Visit> bool WalkChunks(const uint8_t* data, int64_t dataLength, Visit&& visit) {
    const auto beforeEnd = [&](const PngChunk& chunk) {
        // IEND is tested before the length, because its own length of 0 would otherwise look like
        // an early end.
        if (chunk.type() == "IEND") {
            return true;
        }
        // A chunk without data that is not IEND ends the walk before IEND.
        return visit(chunk) && chunk.length != 0;
    };
    return imagefile::WalkPngChunks(data, SizeOf(dataLength), imagefile::kPngHeaderEnd,
                                    imagefile::PngChunkBounds::Data, beforeEnd);
}

} // namespace

bool ipf_CheckPngHeader(const uint8_t* data, int64_t dataLength, int colour) {
    const std::optional<imagefile::PngHeader> header =
        imagefile::ReadPngHeader(data, SizeOf(dataLength));
    if (!header) {
        return false;
    }
    // Colour 1 expects PNG type 2 and colour 2 expects type 3; every other value is checked as
    // greyscale, type 0.
    const uint8_t expectedType = colour == 1 ? 2 : colour == 2 ? 3 : 0;
    return header->bitDepth == 8 && header->colourType == expectedType &&
           header->compression == 0 && header->filter == 0 && header->interlace == 0;
}

int ipf_CalcRawDataSizePNG(const uint8_t* data, int64_t dataLength, int64_t& total) {
    int64_t sum = 0;
    const bool reachedEnd = WalkChunks(data, dataLength, [&](const PngChunk& chunk) {
        if (chunk.type() == "IDAT") {
            sum += chunk.length;
        }
        return true;
    });
    // On failure total keeps the caller's value.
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
    WalkChunks(data, dataLength, [&](const PngChunk& chunk) {
        if (chunk.type() == "IDAT") {
            // Keeps the copy inside the block: with total 10 and position 8, a chunk of 4 bytes
            // stops the walk uncopied.
            if (position + chunk.length > total) {
                return false;
            }
            std::memcpy(block.bytes.get() + position, data + chunk.dataOffset(),
                        static_cast<size_t>(chunk.length));
            position += chunk.length;
        }
        return true;
    });
    return block;
}

PdfDataBlock ipf_CopyPngPalette(const uint8_t* data, int64_t dataLength) {
    // Stays -1 until a PLTE chunk is met. The walk's result is not used, so a palette found before
    // a broken end still counts.
    int64_t paletteOffset = -1;
    int64_t paletteLength = 0;
    WalkChunks(data, dataLength, [&](const PngChunk& chunk) {
        if (chunk.type() == "PLTE") {
            paletteOffset = static_cast<int64_t>(chunk.dataOffset());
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
