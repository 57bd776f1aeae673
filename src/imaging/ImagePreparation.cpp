#include "imaging/ImagePreparation.h"

#include "imaging/ImageFileReader.h"
#include "imaging/JpegEncoder.h"
#include "imaging/PngEncoder.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <new>

namespace imaging {

namespace {

QString toQString(const std::string& path) {
    return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
}

// Pixels that cannot be decoded after the header was read mean a truncated or
// damaged file; the callers skip such files on the platform-error status.
int decodeStatus(int status) {
    return status == IMAGING_UNKNOWN_FORMAT ? IMAGING_PLATFORM_ERROR : status;
}

int decodedPixels(ImageBitmap& bitmap) {
    if (bitmap.isNull()) {
        return IMAGING_INVALID_PARAMETER;
    }
    return decodeStatus(bitmap.decode());
}

// The source drawn on a black 24-bit canvas: with premultiplied alpha each
// colour component already is the colour over black.
int toRgb24(const QImage& source, QImage& out) {
    if (source.format() == QImage::Format_RGB888) {
        out = source;
        return IMAGING_OK;
    }
    if (!source.hasAlphaChannel()) {
        out = source.convertToFormat(QImage::Format_RGB888);
        return out.isNull() ? IMAGING_OUT_OF_MEMORY : IMAGING_OK;
    }
    const QImage premultiplied = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage canvas(source.size(), QImage::Format_RGB888);
    if (premultiplied.isNull() || canvas.isNull()) {
        return IMAGING_OUT_OF_MEMORY;
    }
    for (int y = 0; y < canvas.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(premultiplied.constScanLine(y));
        uchar* rgb = canvas.scanLine(y);
        for (int x = 0; x < canvas.width(); ++x, rgb += 3) {
            rgb[0] = static_cast<uchar>(qRed(in[x]));
            rgb[1] = static_cast<uchar>(qGreen(in[x]));
            rgb[2] = static_cast<uchar>(qBlue(in[x]));
        }
    }
    out = std::move(canvas);
    return IMAGING_OK;
}

// Area-averaging reduction: every target pixel, the edge ones included, is the
// mean of the source pixels it covers, so no edge is left uncovered.
int smoothScale(const QImage& rgb, int width, int height, QImage& out) {
    if (rgb.width() == width && rgb.height() == height) {
        out = rgb;
        return IMAGING_OK;
    }
    const QImage scaled =
        rgb.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull()) {
        return IMAGING_OUT_OF_MEMORY;
    }
    out = scaled.convertToFormat(QImage::Format_RGB888);
    return out.isNull() ? IMAGING_OUT_OF_MEMORY : IMAGING_OK;
}

bool isValidSize(long long width, long long height) {
    return width >= 1 && height >= 1 && width * height <= IMAGING_MAX_PIXELS;
}

int rgb24Pixels(ImageBitmap& bitmap, QImage& rgb) {
    int status = decodedPixels(bitmap);
    if (status != IMAGING_OK) {
        return status;
    }
    return toRgb24(bitmap.image(), rgb);
}

} // namespace

int LoadImageFile(const std::string& path, ImageBitmap& bitmap) {
    bitmap.release();
    const QString name = toQString(path);
    if (name.isEmpty() || QFileInfo(name).isDir()) {
        return IMAGING_INVALID_PARAMETER;
    }
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        return IMAGING_INVALID_PARAMETER;
    }
    ImageHeader header;
    int status = ReadImageHeader(file, header);
    if (status != IMAGING_OK) {
        return status;
    }
    bitmap.m_format = header.format;
    bitmap.m_pixelFormat = header.pixelFormat;
    bitmap.m_width = header.width;
    bitmap.m_height = header.height;
    bitmap.m_orientation = header.orientation;
    bitmap.m_jpegStorable = header.jpegStorable;
    bitmap.m_jpegInvertedInks = header.jpegInvertedInks;
    bitmap.m_path = name;
    return IMAGING_OK;
}

int RedrawImage24(ImageBitmap& bitmap, int colourDepth) {
    if (colourDepth != 24) {
        return IMAGING_INVALID_PARAMETER;
    }
    QImage rgb;
    int status = rgb24Pixels(bitmap, rgb);
    if (status != IMAGING_OK) {
        return status;
    }
    bitmap = ImageBitmap::fromImage(std::move(rgb));
    return IMAGING_OK;
}

int ScaleImage(ImageBitmap& bitmap, int newWidth, int newHeight) {
    if (bitmap.isNull()) {
        return IMAGING_INVALID_PARAMETER;
    }
    if (!isValidSize(newWidth, newHeight)) {
        return IMAGING_OUT_OF_MEMORY;
    }
    QImage rgb;
    int status = rgb24Pixels(bitmap, rgb);
    if (status != IMAGING_OK) {
        return status;
    }
    QImage scaled;
    status = smoothScale(rgb, newWidth, newHeight, scaled);
    if (status != IMAGING_OK) {
        return status;
    }
    bitmap = ImageBitmap::fromImage(std::move(scaled));
    return IMAGING_OK;
}

int GetEncoderClsid(const std::string& mimeType, ImageEncoder& encoder) {
    if (mimeType == "image/jpeg") {
        encoder = ImageEncoder::Jpeg;
    } else if (mimeType == "image/png") {
        encoder = ImageEncoder::Png;
    } else {
        encoder = ImageEncoder::None;
    }
    return encoder == ImageEncoder::None ? IMAGING_GENERIC_ERROR : IMAGING_OK;
}

int EncodeJpeg(ImageBitmap& bitmap, int quality, std::vector<uint8_t>& buffer) {
    buffer.clear();
    if (quality < 1 || quality > 100) {
        return IMAGING_INVALID_PARAMETER;
    }
    QImage rgb;
    int status = rgb24Pixels(bitmap, rgb);
    if (status != IMAGING_OK) {
        return status;
    }
    return EncodeJpegImage(rgb, quality, buffer);
}

int EncodePng(ImageBitmap& bitmap, int colourDepth, std::vector<uint8_t>& buffer) {
    buffer.clear();
    if (colourDepth != 24) {
        return IMAGING_INVALID_PARAMETER;
    }
    QImage rgb;
    int status = rgb24Pixels(bitmap, rgb);
    if (status != IMAGING_OK) {
        return status;
    }
    return EncodePngImage(rgb, buffer);
}

bool LoadFileToMemory(const std::string& path, std::vector<uint8_t>& buffer) {
    buffer.clear();
    QFile file(toQString(path));
    if (!file.open(QIODevice::ReadOnly) || file.isSequential()) {
        return false;
    }
    const qint64 size = file.size();
    if (size <= 0) {
        return false;
    }
    std::vector<uint8_t> data;
    try {
        data.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    qint64 done = 0;
    while (done < size) {
        const qint64 count = file.read(reinterpret_cast<char*>(data.data()) + done, size - done);
        if (count <= 0) {
            return false;
        }
        done += count;
    }
    buffer = std::move(data);
    return true;
}

int DrawImage24(ImageBitmap& bitmap, QImage& image, int box) {
    image = QImage();
    if (bitmap.isNull() || box < 0) {
        return IMAGING_INVALID_PARAMETER;
    }
    const QSize target = PreviewSize(bitmap.width(), bitmap.height(), box);
    QImage rgb;
    if (bitmap.isJpeg() && !bitmap.isDecoded() &&
        target != QSize(bitmap.width(), bitmap.height())) {
        // A preview needs a fraction of the pixels: let the decoder skip the
        // rest, and keep the bitmap undecoded.
        QFile file(bitmap.path());
        if (!file.open(QIODevice::ReadOnly)) {
            return IMAGING_PLATFORM_ERROR;
        }
        int status = decodeStatus(
            DecodeImageFile(file, ImageFormat::Jpeg, rgb, target.width(), target.height()));
        if (status != IMAGING_OK) {
            return status;
        }
    } else {
        int status = rgb24Pixels(bitmap, rgb);
        if (status != IMAGING_OK) {
            return status;
        }
    }
    return smoothScale(rgb, target.width(), target.height(), image);
}

QSize PreviewSize(int width, int height, int box) {
    if (box <= 0 || (width <= box && height <= box)) {
        return QSize(width, height);
    }
    const float side = static_cast<float>(box);
    float newWidth = side;
    float newHeight = static_cast<float>(height) / (static_cast<float>(width) / side);
    if (newHeight > side) {
        newHeight = side;
        newWidth = static_cast<float>(width) / (static_cast<float>(height) / side);
    }
    // A very thin image still gets a visible line of pixels.
    const int w = std::clamp(static_cast<int>(std::lround(newWidth)), 1, box);
    const int h = std::clamp(static_cast<int>(std::lround(newHeight)), 1, box);
    return QSize(w, h);
}

} // namespace imaging
