#pragma once

#include "imaging/ImageBitmap.h"

#include <cstddef>

namespace imaging {

// The number of leading bytes SniffImageFormat looks at.
inline constexpr std::size_t IMAGE_SIGNATURE_LENGTH = 8;

// The format whose signature starts data, or ImageFormat::None. Only the
// formats the program accepts are recognised; the file name plays no part.
ImageFormat SniffImageFormat(const char* data, std::size_t length);

} // namespace imaging
