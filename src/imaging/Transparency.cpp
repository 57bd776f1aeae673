#include "imaging/Transparency.h"

#include "imaging/ImagePreparation.h"
#include "imaging/ImagingStatus.h"
#include "imaging/PixelConversion.h"
#include "imaging/PngEncoder.h"

#include <algorithm>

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

// The colours (white where fully transparent) and the alpha of an image;
// a null alpha when every pixel is opaque.
int SplitAlpha(const QImage& source, QImage& colour, QImage& alpha) {
    const QImage straight = ConvertedInStrips(source, QImage::Format_ARGB32);
    QImage rgb(source.size(), QImage::Format_RGB888);
    QImage mask(source.size(), QImage::Format_Grayscale8);
    if (straight.isNull() || rgb.isNull() || mask.isNull()) {
        return IMAGING_OUT_OF_MEMORY;
    }
    bool opaque = true;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(straight.constScanLine(y));
        uchar* out = rgb.scanLine(y);
        uchar* a = mask.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x, out += 3) {
            const int level = qAlpha(in[x]);
            opaque = opaque && level == 255;
            a[x] = static_cast<uchar>(level);
            const bool clear = level == 0;
            out[0] = clear ? 255 : static_cast<uchar>(qRed(in[x]));
            out[1] = clear ? 255 : static_cast<uchar>(qGreen(in[x]));
            out[2] = clear ? 255 : static_cast<uchar>(qBlue(in[x]));
        }
    }
    colour = std::move(rgb);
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
    const QImage& source = bitmap.image();
    if (!source.hasAlphaChannel()) {
        return RedrawImage24(bitmap, 24);
    }
    QImage colour;
    QImage mask;
    status = mode == TRANSPARENCY_WHITE ? ComposeOnWhite(source, colour)
                                        : SplitAlpha(source, colour, mask);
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
    status = SplitAlpha(scaled, scaledColour, scaledAlpha);
    if (status != IMAGING_OK) {
        return status;
    }
    bitmap = ImageBitmap::fromImage(std::move(scaledColour));
    alpha = std::move(scaledAlpha);
    return IMAGING_OK;
}

int EncodeAlphaPng(const QImage& alpha, std::vector<uint8_t>& buffer) {
    buffer.clear();
    if (alpha.isNull() || alpha.format() != QImage::Format_Grayscale8) {
        return IMAGING_INVALID_PARAMETER;
    }
    return EncodePngImage(alpha, buffer);
}

} // namespace imaging
