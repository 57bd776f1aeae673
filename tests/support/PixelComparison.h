#pragma once

// Comparing pixels: of decoded images, of rendered pages, with a tolerance.

#include "Pixels.h"

#include <QImage>
#include <QRect>

namespace testsupport {

// The largest difference of any component between two colours.
int ColourDistance(QRgb a, QRgb b);
// The colour at (x, y) of a Format_RGB888 image, read from its bytes.
QRgb PixelAt(const QImage& image, int x, int y);
// Same size and the same colour in every pixel.
bool SamePixels(const QImage& a, const QImage& b);
// Whether any pixel of `area` is dark, as text is.
bool HasDarkPixels(const QImage& image, const QRect& area);

// RGB pixels as a Format_RGB888 image; a null image when there are none.
QImage ToQImage(const Pixels& pixels);

} // namespace testsupport
