#pragma once

// Qt's BMP, GIF and TIFF readers hand back a full-size image when the file
// ends early, with the missing part left blank. These checks walk the file's
// structure before any pixel is decoded and refuse a file whose first image
// does not fit in it.

#include "imaging/ImageBitmap.h"

#include <QIODevice>
#include <cstddef>

namespace imaging {

// 0 when the first image's data lies within the file; 13 when it does not or
// the structure is damaged. The device is left where it was.
int CheckImageStructure(QIODevice& device, ImageFormat format);

} // namespace imaging

namespace imaging {

// Whether data holds a whole JPEG: the start marker, segments whose lengths
// stay inside it, a frame and a scan, and the end-of-image marker. The
// entropy-coded data between the markers is not decoded: damage inside it
// passes.
bool IsCompleteJpeg(const unsigned char* data, std::size_t size);

} // namespace imaging
