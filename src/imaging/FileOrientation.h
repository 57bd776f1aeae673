#pragma once

// The EXIF orientation (ExifOrientation.h) that TIFF and PNG files carry: a
// TIFF's own orientation tag in its first directory, and the eXIf chunk of a
// PNG, whose payload is TIFF-structured data as in a JPEG's APP1 segment
// without the "Exif" mark.

#include "imaging/ImageBitmap.h"

#include <QIODevice>

namespace imaging {

// The orientation of the image on device (random access); 1 for other
// formats, for files without one and for damaged ones. The device is left
// where it was.
int ReadFileOrientation(QIODevice& device, ImageFormat format);

// The most bytes of an eXIf chunk read: its first directory, where the
// orientation stands, comes first.
inline constexpr qint64 kMostExifBytes = 64 * 1024;

} // namespace imaging
