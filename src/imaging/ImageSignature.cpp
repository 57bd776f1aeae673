#include "imaging/ImageSignature.h"

#include "pdfwriter/ImageFileStructure.h"

#include <cstdint>
#include <cstring>

namespace imaging {

namespace {

bool StartsWith(const char* data, std::size_t length, const char* signature, std::size_t size) {
    return length >= size && std::memcmp(data, signature, size) == 0;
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
    if (StartsWith(data, length, "BM", 2)) {
        return ImageFormat::Bmp;
    }
    return ImageFormat::None;
}

} // namespace imaging
