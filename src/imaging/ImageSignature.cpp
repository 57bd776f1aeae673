/*
 * Recognises an image format by its leading bytes. SniffImageFormat tries the signatures in turn
 * and returns at the first match; HEIF needs a closer look, because its brands sit inside a box of
 * variable length. Data too short for a signature does not match it.
 */
#include "imaging/ImageSignature.h"

#include "pdfwriter/ImageFileStructure.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace imaging {

namespace {

// The signature's size is a parameter because the TIFF signatures contain a zero byte, at which a
// string length would stop.
bool StartsWith(const char* data, std::size_t length, const char* signature, std::size_t size) {
    return length >= size && std::memcmp(data, signature, size) == 0;
}

// Read as unsigned bytes, since a signed char of 0x80 or more would spread its sign over the
// higher bits.
uint32_t BigEndian32(const char* data) {
    const auto* b = reinterpret_cast<const uint8_t*>(data);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

// Needs four readable bytes at brand, which the bounds in HasHeifBrand ensure.
bool IsHeifBrand(const char* brand) {
    static constexpr const char* kBrands[] = {"heic", "heix", "hevc", "heim", "heis", "hevm",
                                              "hevs", "mif1", "msf1", "avif", "avis"};
    for (const char* known : kBrands) {
        if (std::memcmp(brand, known, 4) == 0) {
            return true;
        }
    }
    return false;
}

// The file type box that opens a HEIF file names its major brand and then its
// compatible brands, four bytes each, after a four-byte minor version.
bool HasHeifBrand(const char* data, std::size_t length) {
    if (length < 12 || std::memcmp(data + 4, "ftyp", 4) != 0) {
        return false;
    }
    const uint32_t boxSize = BigEndian32(data);
    // 16 bytes cover size, type, major brand and minor version.
    if (boxSize < 16) {
        return false;
    }
    if (IsHeifBrand(data + 8)) {
        return true;
    }
    // Limited by both the box and the buffer: a box of 24 bytes in 64 bytes of data has compatible
    // brands at 16 and 20.
    const std::size_t end = std::min<std::size_t>(boxSize, length);
    for (std::size_t at = 16; at + 4 <= end; at += 4) {
        if (IsHeifBrand(data + at)) {
            return true;
        }
    }
    return false;
}

} // namespace

ImageFormat SniffImageFormat(const char* data, std::size_t length) {
    if (StartsWith(data, length, "\xFF\xD8\xFF", 3)) {
        return ImageFormat::Jpeg;
    }
    if (imagefile::HasPngSignature(reinterpret_cast<const uint8_t*>(data), length)) {
        return ImageFormat::Png;
    }
    if (StartsWith(data, length, "GIF87a", 6) || StartsWith(data, length, "GIF89a", 6)) {
        return ImageFormat::Gif;
    }
    // Classic and big TIFF, both byte orders.
    if (StartsWith(data, length, "II*\0", 4) || StartsWith(data, length, "MM\0*", 4) ||
        StartsWith(data, length, "II+\0", 4) || StartsWith(data, length, "MM\0+", 4)) {
        return ImageFormat::Tiff;
    }
    if (HasHeifBrand(data, length)) {
        return ImageFormat::Heif;
    }
    if (StartsWith(data, length, "RIFF", 4) && length >= 12 &&
        std::memcmp(data + 8, "WEBP", 4) == 0) {
        return ImageFormat::Webp;
    }
    // Two letters are the weakest evidence, so the longer signatures are tried first.
    if (StartsWith(data, length, "BM", 2)) {
        return ImageFormat::Bmp;
    }
    return ImageFormat::None;
}

} // namespace imaging
