/*
 * Compares images exactly or by colour distance, looks for dark pixels, and turns Pixels into the
 * QImage that the comparisons take.
 */
#include "PixelComparison.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace testsupport {

int ColourDistance(QRgb a, QRgb b) {
    // (10, 20, 30) against (12, 15, 30) gives max(2, 5, 0) = 5; alpha is left out.
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

QRgb PixelAt(const QImage& image, int x, int y) {
    // Each pixel takes three bytes; x and y must lie inside the image, as nothing checks them
    // here.
    const uchar* p = image.constScanLine(y) + 3 * x;
    return qRgb(p[0], p[1], p[2]);
}

bool SamePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                return false;
            }
        }
    }
    return true;
}

bool HasDarkPixels(const QImage& image, const QRect& area) {
    // An area wholly outside the image leaves an empty rectangle, so the result is false. QRect's
    // bottom and right are inclusive, hence the <= in the loops.
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                return true;
            }
        }
    }
    return false;
}

QImage ToQImage(const Pixels& pixels) {
    if (pixels.channels != 3 || pixels.width <= 0 || pixels.height <= 0 ||
        pixels.samples.size() != size_t(pixels.width) * pixels.height * 3) {
        return QImage();
    }
    QImage image(pixels.width, pixels.height, QImage::Format_RGB888);
    const size_t rowSize = size_t(pixels.width) * 3;
    for (int y = 0; y < pixels.height; ++y) {
        // QImage aligns its rows to 4 bytes: a row 5 pixels wide has 15 bytes of samples but takes
        // 16, so one copy of the whole block would shift the rows.
        std::memcpy(image.scanLine(y), pixels.samples.data() + y * rowSize, rowSize);
    }
    return image;
}

} // namespace testsupport
