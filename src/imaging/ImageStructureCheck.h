#pragma once

// Qt's BMP, GIF and TIFF readers hand back a full-size image when the file
// ends early, with the missing part left blank. These checks walk the file's
// structure before any pixel is decoded and refuse a file whose first image
// does not fit in it.

#include "imaging/ImageBitmap.h"
#include "pdfwriter/ImageFileStructure.h"

#include <QIODevice>

namespace imaging {

// 0 when the first image's data lies within the file; 13 when it does not or
// the structure is damaged. The device is left where it was.
int CheckImageStructure(QIODevice& device, ImageFormat format);

// The JPEG structure walk lives beside the PNG chunk walk in
// pdfwriter/ImageFileStructure.h; the imaging layer's callers keep its names.
using imagefile::IsCompleteJpeg;
using imagefile::JpegStructureWalk;

} // namespace imaging
