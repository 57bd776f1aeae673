#include "imaging/UprightImage.h"

#include "imaging/ImagingStatus.h"

#include <cstring>

namespace imaging {

namespace {

// Where the stored pixel (x, y) of a width x height image lies in the upright
// picture.
struct Target {
    int x;
    int y;
};

Target UprightPosition(int orientation, int x, int y, int width, int height) {
    switch (orientation) {
    case 2: // row 0 at the top, column 0 on the right
        return {width - 1 - x, y};
    case 3: // row 0 at the bottom, column 0 on the right
        return {width - 1 - x, height - 1 - y};
    case 4: // row 0 at the bottom, column 0 on the left
        return {x, height - 1 - y};
    case 5: // row 0 on the left, column 0 at the top
        return {y, x};
    case 6: // row 0 on the right, column 0 at the top
        return {height - 1 - y, x};
    case 7: // row 0 on the right, column 0 at the bottom
        return {height - 1 - y, width - 1 - x};
    case 8: // row 0 on the left, column 0 at the bottom
        return {y, width - 1 - x};
    default:
        return {x, y};
    }
}

} // namespace

QImage UprightImage(const QImage& image, int orientation) {
    const int bytes = image.depth() / 8;
    if (orientation <= 1 || orientation > 8 || image.isNull() || image.depth() % 8 != 0 ||
        bytes < 1 || bytes > 8) {
        return image;
    }
    const bool sideways = orientation >= 5;
    const int width = image.width();
    const int height = image.height();
    QImage upright(sideways ? height : width, sideways ? width : height, image.format());
    if (upright.isNull()) {
        return QImage();
    }
    upright.setColorTable(image.colorTable());
    for (int y = 0; y < height; ++y) {
        const uchar* in = image.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            const Target to = UprightPosition(orientation, x, y, width, height);
            std::memcpy(upright.scanLine(to.y) + std::size_t(to.x) * bytes,
                        in + std::size_t(x) * bytes, std::size_t(bytes));
        }
    }
    return upright;
}

int TurnUpright(ImageBitmap& bitmap, int orientation) {
    if (bitmap.isNull()) {
        return IMAGING_INVALID_PARAMETER;
    }
    if (orientation <= 1 || orientation > 8) {
        return IMAGING_OK;
    }
    int status = bitmap.decode();
    if (status != IMAGING_OK) {
        // Pixels that cannot be decoded after the header was read mean a
        // damaged file, which callers skip.
        return status == IMAGING_UNKNOWN_FORMAT ? IMAGING_PLATFORM_ERROR : status;
    }
    QImage rgb = bitmap.image().format() == QImage::Format_RGB888
                     ? bitmap.image()
                     : bitmap.image().convertToFormat(QImage::Format_RGB888);
    QImage upright = rgb.isNull() ? QImage() : UprightImage(rgb, orientation);
    if (upright.isNull()) {
        return IMAGING_OUT_OF_MEMORY;
    }
    bitmap = ImageBitmap::fromImage(std::move(upright));
    return IMAGING_OK;
}

} // namespace imaging
