#include "imaging/PngPassThrough.h"

#include <QFile>
#include <QFileInfo>
#include <array>
#include <cstring>
#include <string_view>
#include <zlib.h>

namespace imaging {

namespace {

constexpr std::array<uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t kChunkFrame = 12; // length, type and checksum

uint32_t ReadBigEndian32(const uint8_t* bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
           uint32_t{bytes[3]};
}

// Inflates the concatenated IDAT data piece by piece, without keeping the
// rows, and checks that it gives rows*rowBytes bytes whose first byte in each
// row is a filter type of 0 to 4.
class PixelStreamCheck {
  public:
    PixelStreamCheck(uint64_t rows, uint64_t rowBytes) : m_rows(rows), m_rowBytes(rowBytes) {
        m_ok = inflateInit(&m_stream) == Z_OK;
    }
    ~PixelStreamCheck() { inflateEnd(&m_stream); }
    PixelStreamCheck(const PixelStreamCheck&) = delete;
    PixelStreamCheck& operator=(const PixelStreamCheck&) = delete;

    void feed(const uint8_t* bytes, size_t length) {
        m_stream.next_in = const_cast<Bytef*>(bytes);
        m_stream.avail_in = static_cast<uInt>(length);
        while (m_ok && !m_ended && m_stream.avail_in > 0) {
            inflateSome();
        }
        // Data after the end of the stream is not part of the image.
        if (m_ended && m_stream.avail_in > 0) {
            m_ok = false;
        }
    }

    bool whole() { return m_ok && m_ended && m_produced == m_rows * m_rowBytes; }

  private:
    void inflateSome() {
        m_stream.next_out = m_buffer.data();
        m_stream.avail_out = static_cast<uInt>(m_buffer.size());
        const int status = inflate(&m_stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) {
            m_ok = false;
            return;
        }
        const size_t produced = m_buffer.size() - m_stream.avail_out;
        for (size_t i = 0; i < produced; ++i) {
            const uint64_t at = m_produced + i;
            if (at >= m_rows * m_rowBytes || (at % m_rowBytes == 0 && m_buffer[i] > 4)) {
                m_ok = false;
                return;
            }
        }
        m_produced += produced;
        m_ended = status == Z_STREAM_END;
        if (status == Z_OK && produced == 0 && m_stream.avail_in > 0) {
            m_ok = false; // no progress: a damaged stream
        }
    }

    z_stream m_stream{};
    std::array<uint8_t, 64 * 1024> m_buffer{};
    const uint64_t m_rows;
    const uint64_t m_rowBytes;
    uint64_t m_produced = 0;
    bool m_ok = false;
    bool m_ended = false;
};

} // namespace

PngPassThroughColour PngHeaderPassThroughColour(const uint8_t* bytes, size_t size) {
    if (size < kSignature.size() + kChunkFrame + 13 ||
        std::memcmp(bytes, kSignature.data(), kSignature.size()) != 0 ||
        ReadBigEndian32(bytes + 8) != 13 || std::memcmp(bytes + 12, "IHDR", 4) != 0) {
        return PngPassThroughColour::None;
    }
    const uint32_t width = ReadBigEndian32(bytes + 16);
    const uint32_t height = ReadBigEndian32(bytes + 20);
    const uint8_t bitDepth = bytes[24];
    // Compression method, filter method and interlacing.
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF || bitDepth != 8 ||
        bytes[26] != 0 || bytes[27] != 0 || bytes[28] != 0) {
        return PngPassThroughColour::None;
    }
    switch (bytes[25]) {
    case 0:
        return PngPassThroughColour::Grey;
    case 2:
        return PngPassThroughColour::Rgb;
    case 3:
        return PngPassThroughColour::Palette;
    default:
        return PngPassThroughColour::None; // alpha
    }
}

PngPassThroughColour PngPassThroughColourOf(const std::vector<uint8_t>& data) {
    const uint8_t* bytes = data.data();
    const size_t size = data.size();
    const PngPassThroughColour colour = PngHeaderPassThroughColour(bytes, size);
    if (colour == PngPassThroughColour::None) {
        return colour;
    }
    const uint32_t width = ReadBigEndian32(bytes + 16);
    const uint32_t height = ReadBigEndian32(bytes + 20);
    const uint64_t samples = colour == PngPassThroughColour::Rgb ? 3 : 1;
    PixelStreamCheck pixels(height, 1 + uint64_t(width) * samples);
    bool paletteSeen = false;
    bool pixelsSeen = false;
    bool pixelsEnded = false;
    size_t offset = kSignature.size();
    for (;;) {
        if (size - offset < kChunkFrame) {
            return PngPassThroughColour::None;
        }
        const uint32_t length = ReadBigEndian32(bytes + offset);
        if (length > size - offset - kChunkFrame) {
            return PngPassThroughColour::None;
        }
        const std::string_view type(reinterpret_cast<const char*>(bytes + offset + 4), 4);
        const uint8_t* chunkData = bytes + offset + 8;
        const uint32_t checksum =
            static_cast<uint32_t>(crc32(0, bytes + offset + 4, static_cast<uInt>(length) + 4));
        if (checksum != ReadBigEndian32(chunkData + length)) {
            return PngPassThroughColour::None;
        }
        if (type == "IEND") {
            break;
        }
        // The PDF writer's walk over the chunks stops at one without data.
        if (length == 0) {
            return PngPassThroughColour::None;
        }
        if (type == "tRNS") {
            return PngPassThroughColour::None; // transparency to work out
        }
        if (type == "PLTE") {
            if (pixelsSeen || paletteSeen || length == 0 || length % 3 != 0 || length > 3 * 256) {
                return PngPassThroughColour::None;
            }
            paletteSeen = true;
        } else if (type == "IDAT") {
            if (pixelsEnded) {
                return PngPassThroughColour::None; // the writer joins what it finds
            }
            pixelsSeen = true;
            pixels.feed(chunkData, length);
        } else if (pixelsSeen) {
            pixelsEnded = true;
        }
        offset += kChunkFrame + length;
    }
    if (!pixelsSeen || (colour == PngPassThroughColour::Palette && !paletteSeen) ||
        !pixels.whole()) {
        return PngPassThroughColour::None;
    }
    return colour;
}

bool IsWholePngFile(const QString& path) {
    // Only a regular file: opening a pipe would wait for a writer.
    if (!QFileInfo(path).isFile()) {
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const qint64 size = file.size();
    const QByteArray signature = file.read(qint64(kSignature.size()));
    if (signature.size() != qsizetype(kSignature.size()) ||
        std::memcmp(signature.constData(), kSignature.data(), kSignature.size()) != 0) {
        return false;
    }
    qint64 offset = qint64(kSignature.size());
    for (;;) {
        if (size - offset < qint64(kChunkFrame) || !file.seek(offset)) {
            return false;
        }
        const QByteArray header = file.read(8);
        if (header.size() != 8) {
            return false;
        }
        const uint32_t length =
            ReadBigEndian32(reinterpret_cast<const uint8_t*>(header.constData()));
        if (qint64(length) > size - offset - qint64(kChunkFrame)) {
            return false;
        }
        if (header.mid(4) == "IEND") {
            return true;
        }
        offset += qint64(kChunkFrame) + length;
    }
}

} // namespace imaging
