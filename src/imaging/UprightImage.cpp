#include "imaging/UprightImage.h"

#include "imaging/ImagingStatus.h"
#include "imaging/PixelConversion.h"

#include <QTransform>

namespace imaging {

QImage UprightImage(const QImage& image, int orientation) {
    if (orientation <= 1 || orientation > 8 || image.isNull()) {
        return image;
    }
    // Qt's own quarter turns and mirrors move whole tiles of pixels at a time;
    // every orientation is one of them or a turn and a mirror.
    switch (orientation) {
    case 2:
        return image.mirrored(true, false);
    case 3:
        return image.mirrored(true, true);
    case 4:
        return image.mirrored(false, true);
    default:
        break;
    }
    const QTransform quarter = QTransform().rotate(orientation == 8 ? 270 : 90);
    const QImage turned = image.transformed(quarter, Qt::FastTransformation);
    if (turned.isNull()) {
        return turned;
    }
    if (orientation == 5) {
        return turned.mirrored(true, false);
    }
    if (orientation == 7) {
        return turned.mirrored(false, true);
    }
    return turned;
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
    QImage rgb = Rgb24Copy(bitmap.image());
    QImage upright = rgb.isNull() ? QImage() : UprightImage(rgb, orientation);
    if (upright.isNull()) {
        return IMAGING_OUT_OF_MEMORY;
    }
    bitmap = ImageBitmap::fromImage(std::move(upright));
    return IMAGING_OK;
}

} // namespace imaging
