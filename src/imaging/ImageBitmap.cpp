/*
 * Holds one image as header facts plus a source, either a path or an open file, and turns that
 * source into pixels on demand. A bitmap made from a header starts without pixels; decode() gets a
 * device from sourceFile(), runs the decoder for the recorded format and page, and keeps the
 * result only if its size matches the header. A bitmap made from a QImage has its pixels from the
 * start. Moving or releasing returns the bitmap given up to the null state.
 */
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

// Each plain field taken is replaced by its default, so the source reads as null afterwards rather
// than describing pixels it no longer has.
ImageBitmap& ImageBitmap::operator=(ImageBitmap&& other) noexcept {
    if (this != &other) {
        m_format = std::exchange(other.m_format, ImageFormat::None);
        m_pixelFormat = std::exchange(other.m_pixelFormat, PixelFormat::Unknown);
        m_width = std::exchange(other.m_width, 0);
        m_height = std::exchange(other.m_height, 0);
        m_orientation = std::exchange(other.m_orientation, 1);
        m_page = std::exchange(other.m_page, 0);
        m_jpegStorable = std::exchange(other.m_jpegStorable, false);
        m_jpegInvertedInks = std::exchange(other.m_jpegInvertedInks, false);
        m_jpegRgbComponents = std::exchange(other.m_jpegRgbComponents, false);
        m_pngStorable = std::exchange(other.m_pngStorable, false);
        m_pngGrey = std::exchange(other.m_pngGrey, false);
        m_path = std::exchange(other.m_path, QString());
        m_file = std::move(other.m_file);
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
    switch (image.format()) {
    case QImage::Format_RGB888:
        bitmap.m_pixelFormat = PixelFormat::Rgb24;
        break;
    case QImage::Format_Grayscale8:
        bitmap.m_pixelFormat = PixelFormat::Grey8;
        break;
    default:
        // Other layouts are still accepted and kept; only their description is Unknown.
        bitmap.m_pixelFormat = PixelFormat::Unknown;
        break;
    }
    bitmap.m_image = std::move(image);
    return bitmap;
}

ImageBitmap ImageBitmap::fromHeader(const QString& path, const ImageHeader& header,
                                    std::unique_ptr<QFile> file) {
    ImageBitmap bitmap;
    bitmap.m_format = header.format;
    bitmap.m_pixelFormat = header.pixelFormat;
    bitmap.m_width = header.width;
    bitmap.m_height = header.height;
    bitmap.m_orientation = header.orientation;
    bitmap.m_page = header.page;
    bitmap.m_jpegStorable = header.jpegStorable;
    bitmap.m_jpegInvertedInks = header.jpegInvertedInks;
    bitmap.m_jpegRgbComponents = header.jpegRgbComponents;
    bitmap.m_pngStorable = header.pngStorable;
    bitmap.m_pngGrey = header.pngGrey;
    bitmap.m_path = path;
    bitmap.m_file = std::move(file);
    return bitmap;
}

QIODevice* ImageBitmap::sourceFile(QFile& opened) const {
    if (m_file) {
        // Earlier reads may have left the held file anywhere, so it is rewound. A failed rewind
        // gives null and does not fall back to the path.
        return m_file->seek(0) ? m_file.get() : nullptr;
    }
    // The returned pointer is the caller's own object, which must outlive its use.
    return OpenImageFile(m_path, opened) == FileOpenProblem::None ? &opened : nullptr;
}

int ImageBitmap::decode() {
    if (isNull()) {
        return IMAGING_INVALID_PARAMETER;
    }
    if (isDecoded()) {
        return IMAGING_OK;
    }
    QFile opened;
    QIODevice* file = sourceFile(opened);
    if (!file) {
        return IMAGING_PLATFORM_ERROR;
    }
    // Decoding into a local keeps m_image null on every failure, so isDecoded() stays false.
    QImage image;
    int status = DecodeImageFile(*file, m_format, image, 0, 0, m_page);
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

// Assigning a null bitmap also destroys the held QFile, which closes it.
void ImageBitmap::release() {
    *this = ImageBitmap();
}

} // namespace imaging
