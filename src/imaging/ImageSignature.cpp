#include "imaging/ImageSignature.h"

#include <cstring>

namespace imaging {

namespace {

bool startsWith(const char* data, std::size_t length, const char* signature, std::size_t size) {
    return length >= size && std::memcmp(data, signature, size) == 0;
}

} // namespace

ImageFormat SniffImageFormat(const char* data, std::size_t length) {
    if (startsWith(data, length, "\xFF\xD8\xFF", 3)) {
        return ImageFormat::Jpeg;
    }
    if (startsWith(data, length, "\x89PNG\r\n\x1A\n", 8)) {
        return ImageFormat::Png;
    }
    if (startsWith(data, length, "GIF87a", 6) || startsWith(data, length, "GIF89a", 6)) {
        return ImageFormat::Gif;
    }
    // Classic and big TIFF, both byte orders.
    if (startsWith(data, length, "II*\0", 4) || startsWith(data, length, "MM\0*", 4) ||
        startsWith(data, length, "II+\0", 4) || startsWith(data, length, "MM\0+", 4)) {
        return ImageFormat::Tiff;
    }
    if (startsWith(data, length, "BM", 2)) {
        return ImageFormat::Bmp;
    }
    return ImageFormat::None;
}

} // namespace imaging
