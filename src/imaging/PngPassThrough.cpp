#include "imaging/PngPassThrough.h"

#include "imaging/FileReadCounts.h"
#include "imaging/ImageFileOpen.h"
#include "pdfwriter/ImageFileStructure.h"

#include <QFile>
#include <array>
#include <optional>
#include <string_view>
#include <zlib.h>

namespace imaging {

namespace {

using imagefile::PngChunk;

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
        if (produced > m_rows * m_rowBytes - m_produced) {
            m_ok = false; // more than the rows
            return;
        }
        // Only the first byte of each row, the filter type, is looked at.
        for (uint64_t at = m_nextRowStart - m_produced; at < produced; at += m_rowBytes) {
            if (m_buffer[at] > 4) {
                m_ok = false;
                return;
            }
            m_nextRowStart += m_rowBytes;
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
    uint64_t m_nextRowStart = 0; // where the next row's filter type is
    bool m_ok = false;
    bool m_ended = false;
};

// The colour of 8-bit samples without alpha, not interlaced, in an image of a
// size the format allows; None for any other header, or none.
PngPassThroughColour PassThroughColourOfHeader(const std::optional<imagefile::PngHeader>& header) {
    if (!header || header->width == 0 || header->height == 0 || header->width > 0x7FFFFFFF ||
        header->height > 0x7FFFFFFF || header->bitDepth != 8 || header->compression != 0 ||
        header->filter != 0 || header->interlace != 0) {
        return PngPassThroughColour::None;
    }
    switch (header->colourType) {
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

} // namespace

PngPassThroughColour PngHeaderPassThroughColour(const uint8_t* bytes, size_t size) {
    return PassThroughColourOfHeader(imagefile::ReadPngHeader(bytes, size));
}

PngPassThroughColour PngPassThroughColourOf(const std::vector<uint8_t>& data) {
    CountStructureWalk();
    const uint8_t* bytes = data.data();
    const size_t size = data.size();
    const std::optional<imagefile::PngHeader> header = imagefile::ReadPngHeader(bytes, size);
    const PngPassThroughColour colour = PassThroughColourOfHeader(header);
    if (colour == PngPassThroughColour::None) {
        return colour;
    }
    const uint64_t samples = colour == PngPassThroughColour::Rgb ? 3 : 1;
    PixelStreamCheck pixels(header->height, 1 + uint64_t(header->width) * samples);
    bool paletteSeen = false;
    bool pixelsSeen = false;
    bool pixelsEnded = false;
    const bool whole = imagefile::WalkPngChunksWithChecksums(
        bytes, size, imagefile::kPngSignature.size(), [&](const PngChunk& chunk) {
            const std::string_view type = chunk.type();
            const uint32_t length = chunk.length;
            if (type == "IEND") {
                return true;
            }
            // The PDF writer's walk over the chunks stops at one without data.
            if (length == 0) {
                return false;
            }
            if (type == "tRNS") {
                return false; // transparency to work out
            }
            if (type == "PLTE") {
                if (pixelsSeen || paletteSeen || length % 3 != 0 || length > 3 * 256) {
                    return false;
                }
                paletteSeen = true;
            } else if (type == "IDAT") {
                if (pixelsEnded) {
                    return false; // the writer joins what it finds
                }
                pixelsSeen = true;
                pixels.feed(bytes + chunk.dataOffset(), length);
            } else if (pixelsSeen) {
                pixelsEnded = true;
            }
            return true;
        });
    if (!whole || !pixelsSeen || (colour == PngPassThroughColour::Palette && !paletteSeen) ||
        !pixels.whole()) {
        return PngPassThroughColour::None;
    }
    return colour;
}

bool IsWholePngFile(const QString& path) {
    // Only a regular file, opened without waiting: a pipe would wait for a
    // writer.
    QFile file;
    if (OpenImageFile(path, file) != FileOpenProblem::None) {
        return false;
    }
    return IsWholePngFile(file);
}

bool IsWholePngFile(QIODevice& file) {
    CountStructureWalk();
    std::array<uint8_t, imagefile::kPngSignature.size()> signature{};
    if (!file.seek(0) ||
        file.read(reinterpret_cast<char*>(signature.data()), qint64(signature.size())) !=
            qint64(signature.size()) ||
        !imagefile::HasPngSignature(signature.data(), signature.size())) {
        return false;
    }
    return imagefile::WalkPngChunkHeaders(
        uint64_t(file.size()), signature.size(), imagefile::PngChunkBounds::Whole,
        [&file](uint64_t offset, uint8_t* header) {
            return file.seek(qint64(offset)) &&
                   file.read(reinterpret_cast<char*>(header), qint64(imagefile::kPngChunkHeader)) ==
                       qint64(imagefile::kPngChunkHeader);
        },
        [](const PngChunk&) { return true; });
}

} // namespace imaging
