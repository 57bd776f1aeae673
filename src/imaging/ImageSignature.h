#pragma once

#include "imaging/ImageBitmap.h"

#include <cstddef>

namespace imaging {

// The number of leading bytes SniffImageFormat looks at.
// A HEIF file's brands follow its box header, and a WebP file's name follows
// the size of its RIFF container.
inline constexpr std::size_t IMAGE_SIGNATURE_LENGTH = 64;

// The format whose signature starts data, or ImageFormat::None. Only the
// formats the program accepts are recognised; the file name plays no part.
ImageFormat SniffImageFormat(const char* data, std::size_t length);

} // namespace imaging
