#include "imaging/Transparency.h"

#include "imaging/ImagePreparation.h"
#include "imaging/ImagingStatus.h"
#include "imaging/JpegEncoder.h"
#include "imaging/PixelConversion.h"
#include "imaging/PngEncoder.h"

#include <algorithm>
#include <new>

namespace imaging {

namespace {

// Pixels that cannot be decoded after the header was read mean a damaged
// file, which callers skip.
int DecodedPixels(ImageBitmap& bitmap) {
    if (bitmap.isNull()) {
        return IMAGING_INVALID_PARAMETER;
    }
    const int status = bitmap.decode();
    return status == IMAGING_UNKNOWN_FORMAT ? IMAGING_PLATFORM_ERROR : status;
}

// Every colour component over white: with premultiplied alpha a component
// already is the colour over black, and white adds what the alpha leaves.
int ComposeOnWhite(const QImage& source, QImage& out) {
    const QImage premultiplied = ConvertedInStrips(source, QImage::Format_ARGB32_Premultiplied);
    QImage canvas(source.size(), QImage::Format_RGB888);
    if (premultiplied.isNull() || canvas.isNull()) {
        return IMAGING_OUT_OF_MEMORY;
    }
    for (int y = 0; y < canvas.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(premultiplied.constScanLine(y));
        uchar* rgb = canvas.scanLine(y);
        for (int x = 0; x < canvas.width(); ++x, rgb += 3) {
            const int paper = 255 - qAlpha(in[x]);
            rgb[0] = static_cast<uchar>(qRed(in[x]) + paper);
            rgb[1] = static_cast<uchar>(qGreen(in[x]) + paper);
            rgb[2] = static_cast<uchar>(qBlue(in[x]) + paper);
        }
    }
    out = std::move(canvas);
    return IMAGING_OK;
}

void ReleaseHeldImage(void* held) {
    delete static_cast<QImage*>(held);
}

// The colours (white where fully transparent) and the alpha of an image;
// a null alpha when every pixel is opaque. The colours take the memory of
// the image's 32-bit copy, which is the image itself when it has straight
// alpha and is held nowhere else: beside it only the alpha is made.
int SplitAlpha(QImage source, QImage& colour, QImage& alpha) {
    QImage straight = ConvertedInStrips(source, QImage::Format_ARGB32);
    source = QImage();
    QImage mask(straight.size(), QImage::Format_Grayscale8);
    if (straight.isNull() || mask.isNull()) {
        return IMAGING_OUT_OF_MEMORY;
    }
    const int width = straight.width();
    const int height = straight.height();
    const qsizetype stride = straight.bytesPerLine();
    auto* held = new (std::nothrow) QImage(std::move(straight));
    if (!held) {
        return IMAGING_OUT_OF_MEMORY;
    }
    uchar* bits = held->bits(); // detaches: the rows are this image's own
    bool opaque = true;
    for (int y = 0; y < height; ++y) {
        uchar* line = bits + y * stride;
        const auto* in = reinterpret_cast<const QRgb*>(line);
        uchar* a = mask.scanLine(y);
        // Pixel x is read before its three bytes are written, which lie
        // below pixel x + 1: the row is rewritten in its own place.
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = in[x];
            const int level = qAlpha(pixel);
            opaque = opaque && level == 255;
            a[x] = static_cast<uchar>(level);
            const bool clear = level == 0;
            uchar* out = line + 3 * x;
            out[0] = clear ? 255 : static_cast<uchar>(qRed(pixel));
            out[1] = clear ? 255 : static_cast<uchar>(qGreen(pixel));
            out[2] = clear ? 255 : static_cast<uchar>(qBlue(pixel));
        }
    }
    colour = QImage(bits, width, height, stride, QImage::Format_RGB888, ReleaseHeldImage, held);
    alpha = opaque ? QImage() : std::move(mask);
    return IMAGING_OK;
}

// The colours and the alpha as one image with straight alpha.
QImage Joined(const QImage& colour, const QImage& alpha) {
    QImage argb(colour.size(), QImage::Format_ARGB32);
    if (argb.isNull()) {
        return argb;
    }
    for (int y = 0; y < argb.height(); ++y) {
        const uchar* rgb = colour.constScanLine(y);
        const uchar* a = alpha.constScanLine(y);
        auto* out = reinterpret_cast<QRgb*>(argb.scanLine(y));
        for (int x = 0; x < argb.width(); ++x, rgb += 3) {
            out[x] = qRgba(rgb[0], rgb[1], rgb[2], a[x]);
        }
    }
    return argb;
}

} // namespace

int RedrawImageOnPaper(ImageBitmap& bitmap, int mode, QImage& alpha) {
    alpha = QImage();
    if (mode != TRANSPARENCY_BLACK && mode != TRANSPARENCY_WHITE && mode != TRANSPARENCY_KEPT) {
        return IMAGING_INVALID_PARAMETER;
    }
    if (mode == TRANSPARENCY_BLACK) {
        return RedrawImage24(bitmap, 24);
    }
    int status = DecodedPixels(bitmap);
    if (status != IMAGING_OK) {
        return status;
    }
    if (!bitmap.image().hasAlphaChannel()) {
        return RedrawImage24(bitmap, 24);
    }
    QImage colour;
    QImage mask;
    if (mode == TRANSPARENCY_WHITE) {
        status = ComposeOnWhite(bitmap.image(), colour);
    } else {
        // The pixels leave the bitmap, so that the colours can take their
        // memory.
        status = SplitAlpha(bitmap.takeImage(), colour, mask);
    }
    if (status != IMAGING_OK) {
        return status;
    }
    bitmap = ImageBitmap::fromImage(std::move(colour));
    alpha = std::move(mask);
    return IMAGING_OK;
}

int ScaleImageWithAlpha(ImageBitmap& bitmap, QImage& alpha, int newWidth, int newHeight) {
    if (alpha.isNull()) {
        return ScaleImage(bitmap, newWidth, newHeight);
    }
    if (bitmap.isNull() || alpha.format() != QImage::Format_Grayscale8 ||
        alpha.size() != QSize(bitmap.width(), bitmap.height())) {
        return IMAGING_INVALID_PARAMETER;
    }
    if (newWidth < 1 || newHeight < 1 ||
        static_cast<long long>(newWidth) * newHeight > IMAGING_MAX_PIXELS) {
        return IMAGING_OUT_OF_MEMORY;
    }
    int status = DecodedPixels(bitmap);
    if (status != IMAGING_OK) {
        return status;
    }
    const QImage colour = Rgb24Copy(bitmap.image());
    if (colour.isNull()) {
        return IMAGING_OUT_OF_MEMORY;
    }
    // Averaged with premultiplied alpha, so that the colour of transparent
    // pixels does not bleed into their neighbours: the colour over black and
    // the alpha are scaled apart, and the colour divided by the alpha again.
    const QImage overBlack = Rgb24Copy(Joined(colour, alpha));
    const QImage scaledOverBlack =
        overBlack.isNull() ? QImage() : AreaScaler::Scale(overBlack, QSize(newWidth, newHeight));
    const QImage scaledLevels = AreaScaler::Scale(alpha, QSize(newWidth, newHeight));
    QImage scaled(newWidth, newHeight, QImage::Format_ARGB32);
    if (scaledOverBlack.isNull() || scaledLevels.isNull() || scaled.isNull()) {
        return IMAGING_OUT_OF_MEMORY;
    }
    for (int y = 0; y < newHeight; ++y) {
        const uchar* rgb = scaledOverBlack.constScanLine(y);
        const uchar* level = scaledLevels.constScanLine(y);
        auto* out = reinterpret_cast<QRgb*>(scaled.scanLine(y));
        for (int x = 0; x < newWidth; ++x, rgb += 3, level += 3) {
            const int a = level[0];
            const auto straight = [a](int c) {
                return a == 0 ? 0 : std::min(255, (c * 255 + a / 2) / a);
            };
            out[x] = qRgba(straight(rgb[0]), straight(rgb[1]), straight(rgb[2]), a);
        }
    }
    QImage scaledColour;
    QImage scaledAlpha;
    status = SplitAlpha(std::move(scaled), scaledColour, scaledAlpha);
    if (status != IMAGING_OK) {
        return status;
    }
    bitmap = ImageBitmap::fromImage(std::move(scaledColour));
    alpha = std::move(scaledAlpha);
    return IMAGING_OK;
}

bool IsGreyWithAlpha(ImageBitmap& bitmap) {
    return bitmap.isPngGrey() && bitmap.decode() == IMAGING_OK && bitmap.image().hasAlphaChannel();
}

int EncodeGreyPage(ImageBitmap& bitmap, int quality, std::vector<uint8_t>& buffer) {
    buffer.clear();
    if (quality < 0 || quality > 100 || bitmap.format() != ImageFormat::Memory) {
        return IMAGING_INVALID_PARAMETER;
    }
    QImage grey = bitmap.takeImage();
    if (!ConvertGreyRgb24ToGrey8(grey)) {
        bitmap = ImageBitmap::fromImage(std::move(grey));
        return IMAGING_INVALID_PARAMETER;
    }
    const int status =
        quality == 0 ? EncodePngImage(grey, buffer) : EncodeJpegImage(grey, quality, buffer);
    bitmap = ImageBitmap::fromImage(std::move(grey));
    return status;
}

int EncodeAlphaPng(const QImage& alpha, std::vector<uint8_t>& buffer) {
    buffer.clear();
    if (alpha.isNull() || alpha.format() != QImage::Format_Grayscale8) {
        return IMAGING_INVALID_PARAMETER;
    }
    return EncodePngImage(alpha, buffer);
}

} // namespace imaging
