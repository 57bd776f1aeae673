#include "imaging/ImageBitmap.h"

#include "imaging/ImageFileOpen.h"
#include "imaging/ImageFileReader.h"
#include "imaging/ImagingStatus.h"

#include <QFile>
#include <utility>

namespace imaging {

ImageBitmap::ImageBitmap(ImageBitmap&& other) noexcept {
    *this = std::move(other);
}

ImageBitmap& ImageBitmap::operator=(ImageBitmap&& other) noexcept {
    if (this != &other) {
        m_format = std::exchange(other.m_format, ImageFormat::None);
        m_pixelFormat = std::exchange(other.m_pixelFormat, PixelFormat::Unknown);
        m_width = std::exchange(other.m_width, 0);
        m_height = std::exchange(other.m_height, 0);
        m_orientation = std::exchange(other.m_orientation, 1);
        m_jpegStorable = std::exchange(other.m_jpegStorable, false);
        m_jpegInvertedInks = std::exchange(other.m_jpegInvertedInks, false);
        m_jpegRgbComponents = std::exchange(other.m_jpegRgbComponents, false);
        m_path = std::exchange(other.m_path, QString());
        m_image = std::exchange(other.m_image, QImage());
    }
    return *this;
}

ImageBitmap ImageBitmap::fromImage(QImage image) {
    ImageBitmap bitmap;
    if (image.isNull()) {
        return bitmap;
    }
    bitmap.m_format = ImageFormat::Memory;
    bitmap.m_width = image.width();
    bitmap.m_height = image.height();
    bitmap.m_pixelFormat =
        image.format() == QImage::Format_RGB888 ? PixelFormat::Rgb24 : PixelFormat::Unknown;
    bitmap.m_image = std::move(image);
    return bitmap;
}

int ImageBitmap::decode() {
    if (isNull()) {
        return IMAGING_INVALID_PARAMETER;
    }
    if (isDecoded()) {
        return IMAGING_OK;
    }
    QFile file;
    if (OpenImageFile(m_path, file) != FileOpenProblem::None) {
        return IMAGING_PLATFORM_ERROR;
    }
    QImage image;
    int status = DecodeImageFile(file, m_format, image);
    if (status != IMAGING_OK) {
        return status;
    }
    // The size the header promised is what callers lay out pages with; pixels
    // of another size would not fit it.
    if (image.width() != m_width || image.height() != m_height) {
        return IMAGING_UNKNOWN_FORMAT;
    }
    m_image = std::move(image);
    return IMAGING_OK;
}

void ImageBitmap::release() {
    *this = ImageBitmap();
}

} // namespace imaging
