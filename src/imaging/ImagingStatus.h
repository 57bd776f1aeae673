#pragma once

namespace imaging {

// Statuses returned by every imaging operation. Callers act on these values
// and pass any other number on unchanged.
inline constexpr int IMAGING_OK = 0;
// Drawing on a canvas cannot begin, or no encoder matches a MIME type.
inline constexpr int IMAGING_GENERIC_ERROR = 1;
// A bad argument, or a path that is no readable file (missing, a folder, no
// permission).
inline constexpr int IMAGING_INVALID_PARAMETER = 2;
// An allocation failed, or the image is larger than the layer's pixel limit.
inline constexpr int IMAGING_OUT_OF_MEMORY = 3;
// A stream or file could not be read or written; also the pixels of a loaded
// image that prove unreadable when they are first decoded, so that callers
// skip the file as unsupported.
inline constexpr int IMAGING_PLATFORM_ERROR = 7;
// Unknown, empty, truncated or corrupt image data.
inline constexpr int IMAGING_UNKNOWN_FORMAT = 13;

// The largest image, in pixels, that the layer decodes or creates. A JPEG
// copied into a PDF unchanged is never decoded and has no such limit.
inline constexpr long long IMAGING_MAX_PIXELS = 200'000'000;

// Whether an image of this size is beyond IMAGING_MAX_PIXELS.
constexpr bool ExceedsPixelLimit(long long width, long long height) {
    return width * height > IMAGING_MAX_PIXELS;
}

// The longest side a JPEG can have (the format counts sides in 16 bits, and
// the encoder stops short of that).
inline constexpr int IMAGING_JPEG_MAX_SIDE = 65500;

} // namespace imaging
