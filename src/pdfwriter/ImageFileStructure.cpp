/*
 * Checks PNG and JPEG data by structure alone, without decoding pixels. The PNG functions keep no
 * state: each works on a buffer in memory, and the chunk check runs the table-driven CRC over type
 * and data. The JPEG walk is a state machine whose position, pending length and flags live in the
 * object, so a file may be cut anywhere between calls to feed. There, feed consumes the bytes,
 * while takeMarkerCode and endSegment choose what must follow a marker or a finished segment.
 */
#include "pdfwriter/ImageFileStructure.h"

#include <algorithm>

namespace imagefile {

namespace {

// The table of the CRC-32 (reflected polynomial 0xEDB88320) for eight bytes
// at a time: entry k of a byte is its remainder followed by k zero bytes.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr CrcTables MakeCrcTables() {
    CrcTables tables{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit) {
            // In the reflected form the lowest bit leaves first, so a set low bit is what triggers
            // the XOR with the polynomial.
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        tables[0][n] = c;
    }
    for (size_t k = 1; k < tables.size(); ++k) {
        for (size_t n = 0; n < 256; ++n) {
            // Appends one more zero byte to the previous entry: its low byte is shifted out and
            // folded back in through table 0.
            tables[k][n] = (tables[k - 1][n] >> 8) ^ tables[0][tables[k - 1][n] & 0xFF];
        }
    }
    return tables;
}

constexpr CrcTables kCrcTables = MakeCrcTables();

// C4, C8 and CC lie inside the range but are not frames: they are Huffman tables, a reserved code
// and arithmetic conditioning.
bool IsStartOfFrame(unsigned code) {
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

bool IsRestart(unsigned code) {
    return code >= 0xD0 && code <= 0xD7;
}

} // namespace

bool HasPngSignature(const uint8_t* bytes, size_t size) {
    return bytes != nullptr && size >= kPngSignature.size() &&
           std::memcmp(bytes, kPngSignature.data(), kPngSignature.size()) == 0;
}

std::optional<PngHeader> ReadPngHeader(const uint8_t* bytes, size_t size) {
    // The size test must come first: it covers the reads up to byte 28 below, as kPngHeaderEnd is
    // 8 + 12 + 13 = 33. Field values are passed on unchecked, a zero width included.
    if (size < kPngHeaderEnd || !HasPngSignature(bytes, size) || ReadBigEndian32(bytes + 8) != 13 ||
        std::memcmp(bytes + 12, "IHDR", 4) != 0) {
        return std::nullopt;
    }
    PngHeader header;
    header.width = ReadBigEndian32(bytes + 16);
    header.height = ReadBigEndian32(bytes + 20);
    header.bitDepth = bytes[24];
    header.colourType = bytes[25];
    header.compression = bytes[26];
    header.filter = bytes[27];
    header.interlace = bytes[28];
    return header;
}

uint32_t PngCrc32(const uint8_t* bytes, size_t size) {
    const CrcTables& t = kCrcTables;
    // Starting from all ones and inverting at the end is the CRC convention of PNG; empty input
    // gives 0.
    uint32_t c = 0xFFFFFFFFu;
    for (; size >= 8; bytes += 8, size -= 8) {
        // The running remainder only overlaps the first four of the eight bytes. Assembling them
        // by shifts keeps the result independent of the machine's byte order.
        const uint32_t low = c ^ (uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 |
                                  uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24);
        // The first byte still has seven bytes after it, hence table 7; the last has none, hence
        // table 0.
        c = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^
            t[4][low >> 24] ^ t[3][bytes[4]] ^ t[2][bytes[5]] ^ t[1][bytes[6]] ^ t[0][bytes[7]];
    }
    for (; size > 0; ++bytes, --size) {
        c = t[0][(c ^ *bytes) & 0xFF] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

bool PngChunkChecksumRight(const uint8_t* data, const PngChunk& chunk) {
    // The checksum covers the type and the data.
    const uint8_t* typeAndData = data + chunk.offset + 4;
    return PngCrc32(typeAndData, size_t{4} + chunk.length) ==
           ReadBigEndian32(data + chunk.dataOffset() + chunk.length);
}

// True means only that nothing is wrong so far; a file cut short also gives true, and complete()
// tells the difference.
bool JpegStructureWalk::feed(const unsigned char* data, std::size_t size) {
    std::size_t at = 0;
    while (at < size && m_state != State::Ended && m_state != State::Broken) {
        switch (m_state) {
        case State::StartFF:
            m_state = data[at++] == 0xFF ? State::StartD8 : State::Broken;
            break;
        case State::StartD8:
            m_state = data[at++] == 0xD8 ? State::Marker : State::Broken;
            break;
        case State::Marker:
            // The data holds no marker where one must be.
            m_state = data[at++] == 0xFF ? State::MarkerCode : State::Broken;
            break;
        case State::MarkerCode:
            if (data[at] == 0xFF) {
                ++at; // fill bytes before a marker
            } else {
                takeMarkerCode(data[at++]);
            }
            break;
        case State::LengthHigh:
            m_remaining = std::size_t(data[at++]) << 8;
            m_state = State::LengthLow;
            break;
        case State::LengthLow:
            m_remaining |= data[at++];
            // The length counts its own two bytes, so 0 and 1 are impossible and 2 means an empty
            // segment.
            if (m_remaining < 2) {
                m_state = State::Broken;
            } else {
                m_remaining -= 2;
                m_state = State::Segment;
            }
            break;
        case State::Segment: {
            // A segment may run past this piece; m_remaining carries the rest over to the next
            // call.
            const std::size_t step = std::min(m_remaining, size - at);
            at += step;
            m_remaining -= step;
            break;
        }
        case State::Entropy: {
            // The entropy-coded data runs to the next marker: a 0xFF that is
            // not a stuffed zero, a restart marker or a fill byte.
            const void* mark = std::memchr(data + at, 0xFF, size - at);
            if (mark == nullptr) {
                at = size;
            } else {
                at = std::size_t(static_cast<const unsigned char*>(mark) - data) + 1;
                m_state = State::EntropyFF;
            }
            break;
        }
        case State::EntropyFF: {
            const unsigned next = data[at++];
            // Another 0xFF keeps this state, so FF FF D9 still ends the image.
            if (next == 0x00 || IsRestart(next)) {
                m_state = State::Entropy;
            } else if (next != 0xFF) {
                takeMarkerCode(next);
            }
            break;
        }
        case State::Ended:
        case State::Broken:
            break;
        }
        // Tested after the switch so that an empty segment (length 00 02) ends at once, even when
        // its length was the last byte of the piece.
        if (m_state == State::Segment && m_remaining == 0) {
            endSegment();
        }
    }
    return m_state != State::Broken;
}

void JpegStructureWalk::takeMarkerCode(unsigned code) {
    if (code == 0xD9) {
        // An end marker counts only after a frame and a scan: FF D8 FF D9 alone is broken.
        m_state = m_frame && m_scan ? State::Ended : State::Broken;
    } else if (code == 0x01 || IsRestart(code)) {
        m_state = State::Marker; // markers without a segment
    } else if (code == 0x00 || code == 0xD8) {
        m_state = State::Broken;
    } else {
        m_code = code;
        m_state = State::LengthHigh;
    }
}

void JpegStructureWalk::endSegment() {
    if (IsStartOfFrame(m_code)) {
        m_frame = true;
    }
    // Only a start of scan (DA) is followed by entropy-coded data, and it needs a frame before it.
    // Further scans come through here again.
    if (m_code != 0xDA) {
        m_state = State::Marker;
    } else if (!m_frame) {
        m_state = State::Broken;
    } else {
        m_scan = true;
        m_state = State::Entropy;
    }
}

bool IsCompleteJpeg(const unsigned char* data, std::size_t size) {
    JpegStructureWalk walk;
    // The result can be ignored: a broken walk never reaches Ended, so complete() covers both
    // broken and truncated data.
    walk.feed(data, size);
    return walk.complete();
}

} // namespace imagefile
