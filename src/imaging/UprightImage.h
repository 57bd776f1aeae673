#pragma once

// Turning images upright by their EXIF orientation (ExifOrientation.h), for
// the images that are re-encoded and for previews; the pixels move, nothing is
// filtered.

#include "imaging/ImageBitmap.h"

#include <QImage>

namespace imaging {

// The picture that image, stored with `orientation`, shows upright: of the
// same format, its width and height exchanged for 5 to 8. Orientation 1 and
// values outside 1..8 give the image itself. Null when memory fails.
QImage UprightImage(const QImage& image, int orientation);

// Replaces bitmap by its upright 24-bit RGB picture. 0; 2 for a null bitmap;
// 3 when memory fails; 7 when the pixels prove unreadable. On failure the
// bitmap is left as it was.
int TurnUpright(ImageBitmap& bitmap, int orientation);

} // namespace imaging
