#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

// The structure of the image files that are walked without decoding a pixel:
// big-endian numbers, a PNG's signature, header and chunks, a JPEG's markers
// and segments. Standard C++ only, so that the PDF writer and the imaging
// layer read a file's structure the same way.

namespace imagefile {

inline uint32_t ReadBigEndian32(const uint8_t* bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
           uint32_t{bytes[3]};
}

// PNG: the signature, the header chunk, then chunks of length, type, data and
// checksum up to IEND.

inline constexpr std::array<uint8_t, 8> kPngSignature = {0x89, 'P',  'N',  'G',
                                                         '\r', '\n', 0x1A, '\n'};
inline constexpr size_t kPngChunkHeader = 8; // length and type
inline constexpr size_t kPngChunkFrame = 12; // length, type and checksum
// The signature and the header chunk with its 13 data bytes: where the chunk
// after the header starts.
inline constexpr size_t kPngHeaderEnd = kPngSignature.size() + kPngChunkFrame + 13;

bool HasPngSignature(const uint8_t* bytes, size_t size);

// The fields of the header chunk, as the file gives them.
struct PngHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t bitDepth = 0;
    uint8_t colourType = 0;
    uint8_t compression = 0;
    uint8_t filter = 0;
    uint8_t interlace = 0;
};

// The header when bytes start with the signature and a header chunk of 13
// bytes; none otherwise. The header chunk's checksum is not looked at.
std::optional<PngHeader> ReadPngHeader(const uint8_t* bytes, size_t size);

// A chunk's place in the data: offset is where its length stands.
struct PngChunk {
    uint64_t offset = 0;
    uint32_t length = 0;
    std::array<char, 4> typeBytes{};

    std::string_view type() const { return {typeBytes.data(), typeBytes.size()}; }
    uint64_t dataOffset() const { return offset + kPngChunkHeader; }
    uint64_t nextOffset() const { return offset + kPngChunkFrame + length; }
};

// How much of each chunk must lie within the data.
enum class PngChunkBounds {
    // The length, type and data; IEND ends the walk by its type alone. What
    // the PDF writer reads of the chunks.
    Data,
    // Every chunk whole, up to its checksum, IEND's too.
    Whole,
};

// The CRC-32 the chunks carry.
uint32_t PngCrc32(const uint8_t* bytes, size_t size);

// Whether the checksum after the chunk's data fits its type and data; the
// whole chunk must lie within data.
bool PngChunkChecksumRight(const uint8_t* data, const PngChunk& chunk);

// Walks the chunks of size bytes, from the one at offset up to and with IEND,
// by their lengths and types alone: readHeader(offset, bytes) puts the 8
// bytes at offset into bytes, false when it cannot, so that a file is walked
// without reading the data of its chunks. visit(chunk) is called for each
// chunk within the bounds and returns false to stop. True when IEND was
// visited.
template <typename ReadHeader, typename Visit>
bool WalkPngChunkHeaders(uint64_t size, uint64_t offset, PngChunkBounds bounds,
                         ReadHeader&& readHeader, Visit&& visit) {
    const uint64_t frame = bounds == PngChunkBounds::Whole ? kPngChunkFrame : kPngChunkHeader;
    for (;;) {
        if (offset > size || size - offset < frame) {
            return false;
        }
        std::array<uint8_t, kPngChunkHeader> header{};
        if (!readHeader(offset, header.data())) {
            return false;
        }
        PngChunk chunk;
        chunk.offset = offset;
        chunk.length = ReadBigEndian32(header.data());
        std::memcpy(chunk.typeBytes.data(), header.data() + 4, chunk.typeBytes.size());
        const bool end = chunk.type() == "IEND";
        // Within the data bounds IEND is taken by its type, whatever its length.
        if (!(end && bounds == PngChunkBounds::Data) && chunk.length > size - offset - frame) {
            return false;
        }
        if (!visit(chunk)) {
            return false;
        }
        if (end) {
            return true;
        }
        offset = chunk.nextOffset();
    }
}

// The walk over PNG data in memory.
template <typename Visit>
bool WalkPngChunks(const uint8_t* data, size_t size, size_t offset, PngChunkBounds bounds,
                   Visit&& visit) {
    if (data == nullptr) {
        return false;
    }
    return WalkPngChunkHeaders(
        size, offset, bounds,
        [data](uint64_t at, uint8_t* header) {
            std::memcpy(header, data + at, kPngChunkHeader);
            return true;
        },
        visit);
}

// The walk over PNG data in memory with every chunk whole and its checksum
// right: a chunk whose checksum is wrong stops it.
template <typename Visit>
bool WalkPngChunksWithChecksums(const uint8_t* data, size_t size, size_t offset, Visit&& visit) {
    return WalkPngChunks(data, size, offset, PngChunkBounds::Whole, [&](const PngChunk& chunk) {
        return PngChunkChecksumRight(data, chunk) && visit(chunk);
    });
}

// A JPEG's structure walked as its bytes arrive, in pieces of any size, so
// that a file is checked without being held in memory whole: the start
// marker, segments whose lengths stay inside the data, a frame and a scan, and
// the end-of-image marker. The entropy-coded data between the markers is not
// decoded: damage inside it passes.
class JpegStructureWalk {
  public:
    // Takes the next bytes; false once they cannot be part of a whole JPEG.
    bool feed(const unsigned char* data, std::size_t size);
    // The end-of-image marker has been reached: later bytes are not looked at.
    bool ended() const { return m_state == State::Ended; }
    // The bytes so far hold a whole JPEG.
    bool complete() const { return ended(); }

  private:
    enum class State {
        StartFF,
        StartD8,
        Marker,
        MarkerCode,
        LengthHigh,
        LengthLow,
        Segment,
        Entropy,
        EntropyFF,
        Ended,
        Broken
    };

    void takeMarkerCode(unsigned code);
    void endSegment();

    State m_state = State::StartFF;
    unsigned m_code = 0;
    std::size_t m_remaining = 0;
    bool m_frame = false;
    bool m_scan = false;
};

// Whether data holds a whole JPEG: the start marker, segments whose lengths
// stay inside it, a frame and a scan, and the end-of-image marker. The
// entropy-coded data between the markers is not decoded: damage inside it
// passes.
bool IsCompleteJpeg(const unsigned char* data, std::size_t size);

} // namespace imagefile
