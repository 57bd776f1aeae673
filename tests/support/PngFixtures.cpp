/*
 * Makes PNG data in memory, either by libpng from pixels or by joining chunks whose lengths and
 * checksums are worked out here. Other functions walk such data from chunk to chunk by the length
 * fields, to insert a chunk or to list the types. A chunk holds a 4-byte length, a 4-byte type,
 * the data and a 4-byte CRC, so it takes 12 bytes more than its data, which is the 12 in the
 * offsets.
 */
#include "PngFixtures.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace testsupport {

namespace {

void AppendToBytes(png_structp png, png_bytep data, png_size_t length) {
    // The pointer is the output vector that MakePng hands to png_set_write_fn.
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// With a null flush function libpng would fall back on its own, which takes the output pointer for
// a FILE.
void NoFlush(png_structp) {}

uint32_t ReadBigEndian32(const uint8_t* bytes) {
    // The bytes are widened before the shift, since a byte of 0x80 or more shifted by 24 would not
    // fit an int. The bytes 0, 0, 1, 2 give 258.
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
           uint32_t{bytes[3]};
}

void WriteBigEndian32(uint8_t* out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value >> 24);
    out[1] = static_cast<uint8_t>(value >> 16);
    out[2] = static_cast<uint8_t>(value >> 8);
    out[3] = static_cast<uint8_t>(value);
}

void AppendBigEndian32(Bytes& out, uint32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    out.insert(out.end(), bytes, bytes + 4);
}

// The signature is not a chunk, so the walks over the chunks start behind it.
constexpr size_t kSignatureSize = 8;

} // namespace

Bytes MakePng(const Pixels& pixels, const PngOptions& options) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, where its structures are freed and
    // the result becomes empty.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendToBytes, NoFlush);
    png_set_compression_buffer_size(png, options.compressionBufferSize);
    png_set_IHDR(png, info, static_cast<png_uint_32>(pixels.width),
                 static_cast<png_uint_32>(pixels.height), 8, options.colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // The bound leaves out an incomplete triple at the end: 7 bytes give two colours.
    for (size_t i = 0; i + 2 < options.palette.size(); i += 3) {
        palette.push_back({options.palette[i], options.palette[i + 1], options.palette[i + 2]});
    }
    if (options.colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    }
    // png_text takes pointers to writable characters, so the texts are arrays and not literals.
    char key[] = "Comment";
    char text[] = "made by the tests";
    png_text comment{};
    comment.compression = PNG_TEXT_COMPRESSION_NONE;
    comment.key = key;
    comment.text = text;
    // Text set before png_write_info is written ahead of the image data; png_write_end gets no
    // info, so it adds none after them.
    if (options.textChunkBeforeData) {
        png_set_text(png, info, &comment, 1);
    }
    png_write_info(png, info);
    // The channels must suit the colour type, 3 for truecolour and 1 for grey or palette, because
    // libpng reads that many bytes for each pixel of a row.
    const size_t rowBytes = static_cast<size_t>(pixels.width) * pixels.channels;
    for (int row = 0; row < pixels.height; ++row) {
        png_write_row(png, pixels.samples.data() + row * rowBytes);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes PngChunk(const std::string& type, const Bytes& data) {
    // Written in place into a chunk of its final size: appending to an empty
    // vector draws a false -Wstringop-overflow from GCC 12 at -O3.
    Bytes chunk(12 + data.size());
    // The length counts the data alone, not the type or the CRC.
    WriteBigEndian32(chunk.data(), static_cast<uint32_t>(data.size()));
    // The type must have at least four characters; further ones are ignored.
    std::copy(type.begin(), type.begin() + 4, chunk.begin() + 4);
    std::copy(data.begin(), data.end(), chunk.begin() + 8);
    // The CRC covers the type and the data; zlib reads a null buffer as a
    // request for its initial value, so the range is taken from the chunk.
    const uLong crc = crc32(0, chunk.data() + 4, static_cast<uInt>(4 + data.size()));
    WriteBigEndian32(chunk.data() + 8 + data.size(), static_cast<uint32_t>(crc));
    return chunk;
}

Bytes MakePngOfChunks(uint32_t width, uint32_t height, int bitDepth, int colourType,
                      const std::vector<std::pair<std::string, Bytes>>& chunks) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    AppendBigEndian32(header, width);
    AppendBigEndian32(header, height);
    // The three zeros stand for the standard compression and filter methods and for no
    // interlacing. With them the header has its 13 bytes: 4 + 4 + 1 + 1 + 3.
    header.insert(header.end(),
                  {static_cast<uint8_t>(bitDepth), static_cast<uint8_t>(colourType), 0, 0, 0});
    const auto append = [&png](const Bytes& chunk) {
        png.insert(png.end(), chunk.begin(), chunk.end());
    };
    append(PngChunk("IHDR", header));
    // The chunks go in as given: their order, their types and the presence of image data are not
    // checked.
    for (const auto& [type, data] : chunks) {
        append(PngChunk(type, data));
    }
    append(PngChunk("IEND", {}));
    return png;
}

Bytes InsertAfterFirstIdat(const Bytes& png, const Bytes& chunk) {
    size_t offset = kSignatureSize;
    while (offset + 8 <= png.size()) {
        const uint32_t length = ReadBigEndian32(png.data() + offset);
        const bool idat = std::memcmp(png.data() + offset + 4, "IDAT", 4) == 0;
        // Now the offset is that of the next chunk: a chunk at 33 with 10 bytes of data ends at
        // 55.
        offset += length + 12;
        if (idat) {
            Bytes out(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(offset));
            out.insert(out.end(), chunk.begin(), chunk.end());
            out.insert(out.end(), png.begin() + static_cast<std::ptrdiff_t>(offset), png.end());
            return out;
        }
    }
    // Without an IDAT chunk the data come back unchanged.
    return png;
}

std::vector<std::string> PngChunkTypes(const Bytes& png) {
    std::vector<std::string> types;
    for (size_t offset = kSignatureSize; offset + 12 <= png.size();) {
        // In 64 bits the sum below cannot wrap, even for a length field near the 32-bit maximum.
        const uint64_t length = ReadBigEndian32(png.data() + offset);
        if (offset + 12 + length > png.size()) {
            break;
        }
        types.emplace_back(png.begin() + static_cast<std::ptrdiff_t>(offset + 4),
                           png.begin() + static_cast<std::ptrdiff_t>(offset + 8));
        offset += 12 + length;
    }
    return types;
}

Bytes Deflate(const Bytes& data, int level) {
    // compressBound gives the largest size the result can have; compress2 replaces it with the
    // real size, to which the vector is then cut.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level);
    out.resize(size);
    return out;
}

} // namespace testsupport
