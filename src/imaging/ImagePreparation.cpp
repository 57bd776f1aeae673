/*
 * Carries an image from a path to 24-bit RGB pixels, a reduced copy, a preview or encoded bytes.
 * LoadImageFile makes a bitmap that holds only a header, and the later calls decode it when they
 * need pixels. Whole-image work passes through DecodedPixels and then Rgb24Pixels or ScaledRgb24.
 * A JPEG not yet decoded can instead go row by row from its file into an encoder or a scaler,
 * which leaves the bitmap undecoded. On both ways DecodeStatus turns the decoder's unknown-format
 * status into a platform error, because the header had already been accepted.
 */
#include "imaging/ImagePreparation.h"

#include "imaging/ImageFileOpen.h"
#include "imaging/ImageFileReader.h"
#include "imaging/JpegDecoder.h"
#include "imaging/JpegEncoder.h"
#include "imaging/PixelConversion.h"
#include "imaging/PngEncoder.h"
#include "imaging/RowPipeline.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace imaging {

namespace {

// The length is passed along, so the conversion does not stop at a zero byte inside the path.
QString ToQString(const std::string& path) {
    return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
}

// Pixels that cannot be decoded after the header was read mean a truncated or
// damaged file; the callers skip such files on the platform-error status.
int DecodeStatus(int status) {
    // 13 becomes 7, while the other statuses pass unchanged, so that a caller can still tell a
    // shortage of memory (3) from a damaged file.
    return status == IMAGING_UNKNOWN_FORMAT ? IMAGING_PLATFORM_ERROR : status;
}

// Run before bitmap.image() is used, since a bitmap fresh from LoadImageFile has no pixels yet.
// The pixels stay in the bitmap afterwards.
int DecodedPixels(ImageBitmap& bitmap) {
    if (bitmap.isNull()) {
        return IMAGING_INVALID_PARAMETER;
    }
    return DecodeStatus(bitmap.decode());
}

// The whole image at another size, as 24-bit RGB.
int ScaledRgb24(const QImage& source, QSize size, QImage& out) {
    // At equal size nothing is resampled and the pixels are merely copied as RGB. A null image
    // from either branch is reported as a memory failure.
    out = source.size() == size ? Rgb24Copy(source) : AreaScaler::Scale(source, size);
    return out.isNull() ? IMAGING_OUT_OF_MEMORY : IMAGING_OK;
}

// The sides are tested first, so that ExceedsPixelLimit is asked about positive sizes alone.
bool IsValidSize(long long width, long long height) {
    return width >= 1 && height >= 1 && !ExceedsPixelLimit(width, height);
}

// The bitmap's pixels as 24-bit RGB. A bitmap the caller gives up (consumed)
// lends its decoded memory to the result; otherwise it keeps its pixels.
int Rgb24Pixels(ImageBitmap& bitmap, QImage& rgb, bool consumed) {
    int status = DecodedPixels(bitmap);
    if (status != IMAGING_OK) {
        return status;
    }
    // RedrawImage24 passes true, as it replaces the bitmap straight afterwards. The encoders pass
    // false, because their caller goes on owning a bitmap with its pixels.
    if (consumed) {
        rgb = bitmap.takeImage();
        return ConvertToRgb24(rgb) ? IMAGING_OK : IMAGING_OUT_OF_MEMORY;
    }
    rgb = Rgb24Copy(bitmap.image());
    return rgb.isNull() ? IMAGING_OUT_OF_MEMORY : IMAGING_OK;
}

} // namespace

int LoadImageFile(const std::string& path, ImageBitmap& bitmap, int page) {
    // Released before anything can fail, so that the early returns below leave the bitmap null.
    bitmap.release();
    const QString name = ToQString(path);
    QFile file;
    const FileOpenProblem problem =
        name.isEmpty() ? FileOpenProblem::Missing : OpenImageFile(name, file);
    // Out of descriptors the file may be fine: never a reason to skip it.
    if (problem == FileOpenProblem::NoDescriptors) {
        return IMAGING_OUT_OF_MEMORY;
    }
    if (problem != FileOpenProblem::None) {
        return IMAGING_INVALID_PARAMETER;
    }
    ImageHeader header;
    int status = ReadImageHeader(file, header, page);
    if (status != IMAGING_OK) {
        return status;
    }
    // The bitmap gets the name and the header but not the open file, which closes on return.
    bitmap = ImageBitmap::fromHeader(name, header);
    return IMAGING_OK;
}

int RedrawImage24(ImageBitmap& bitmap, int colourDepth) {
    if (colourDepth != 24) {
        return IMAGING_INVALID_PARAMETER;
    }
    QImage rgb;
    int status = Rgb24Pixels(bitmap, rgb, true);
    if (status != IMAGING_OK) {
        return status;
    }
    bitmap = ImageBitmap::fromImage(std::move(rgb));
    return IMAGING_OK;
}

int ScaleImage(ImageBitmap& bitmap, int newWidth, int newHeight) {
    // Tested ahead of the size, so that a null bitmap gives 2 even when the size is invalid too.
    if (bitmap.isNull()) {
        return IMAGING_INVALID_PARAMETER;
    }
    if (!IsValidSize(newWidth, newHeight)) {
        return IMAGING_OUT_OF_MEMORY;
    }
    int status = DecodedPixels(bitmap);
    if (status != IMAGING_OK) {
        return status;
    }
    QImage scaled;
    status = ScaledRgb24(bitmap.image(), QSize(newWidth, newHeight), scaled);
    if (status != IMAGING_OK) {
        return status;
    }
    // Replaced only once the scaled copy exists; a failure above leaves the caller's image in
    // place.
    bitmap = ImageBitmap::fromImage(std::move(scaled));
    return IMAGING_OK;
}

int GetEncoderClsid(const std::string& mimeType, ImageEncoder& encoder) {
    if (mimeType == "image/jpeg") {
        encoder = ImageEncoder::Jpeg;
    } else if (mimeType == "image/png") {
        encoder = ImageEncoder::Png;
    } else {
        // Written also on failure, so that a caller never keeps the encoder of an earlier lookup.
        encoder = ImageEncoder::None;
    }
    return encoder == ImageEncoder::None ? IMAGING_GENERIC_ERROR : IMAGING_OK;
}

int EncodeJpeg(ImageBitmap& bitmap, int quality, std::vector<uint8_t>& buffer) {
    buffer.clear();
    if (quality < 1 || quality > 100) {
        return IMAGING_INVALID_PARAMETER;
    }
    // Quality and sides are tested before Rgb24Pixels, so that a call bound to be refused costs no
    // decoding.
    if (bitmap.width() > IMAGING_JPEG_MAX_SIDE || bitmap.height() > IMAGING_JPEG_MAX_SIDE) {
        return IMAGING_INVALID_PARAMETER;
    }
    QImage rgb;
    int status = Rgb24Pixels(bitmap, rgb, false);
    if (status != IMAGING_OK) {
        return status;
    }
    return EncodeJpegImage(rgb, quality, buffer);
}

namespace {

// Hands the rows of the JPEG file of a bitmap that holds only its header to
// sink, the decoding and the sink's work overlapping where a second thread is
// free. The rows must be those of the size the page was laid out with. 0; the
// statuses of DecodedPixels for a file that cannot be decoded.
int StreamJpegRows(const ImageBitmap& bitmap, RgbRowSink& sink) {
    // Declared here so that it outlives the pipeline's run, as the device returned by sourceFile
    // may be this very file.
    QFile opened;
    QIODevice* file = bitmap.sourceFile(opened);
    if (!file) {
        return IMAGING_PLATFORM_ERROR;
    }
    // Stands between the decoder and the real sink and compares the size the decoder announces
    // with the header's. If the bitmap says 800 x 600 and the file now yields 640 x 480, begin
    // returns false without calling the next sink's begin, and the flag records why.
    class SizeChecked : public RgbRowSink {
      public:
        SizeChecked(RgbRowSink& next, QSize expected) : m_next(next), m_expected(expected) {}
        bool begin(int width, int height) override {
            m_sizeDiffers = QSize(width, height) != m_expected;
            return !m_sizeDiffers && m_next.begin(width, height);
        }
        void row(int y, const uchar* rgb) override { m_next.row(y, rgb); }
        bool sizeDiffers() const { return m_sizeDiffers; }

      private:
        RgbRowSink& m_next;
        QSize m_expected;
        bool m_sizeDiffers = false;
    };
    SizeChecked checked(sink, QSize(bitmap.width(), bitmap.height()));
    RowPipeline pipeline(checked);
    const int status =
        pipeline.run([&file](RgbRowSink& rows) { return DecodeJpegRows(*file, rows); });
    // Asked before the run's own status, so that a changed size gives the platform error whatever
    // status the refusal by begin led to.
    if (checked.sizeDiffers()) {
        return DecodeStatus(IMAGING_UNKNOWN_FORMAT);
    }
    return status == IMAGING_OK ? IMAGING_OK : DecodeStatus(status);
}

} // namespace

int ReencodeJpegFile(const ImageBitmap& bitmap, int quality, std::vector<uint8_t>& buffer) {
    buffer.clear();
    // A decoded bitmap is refused because the rows are read from the file, not from the pixels the
    // bitmap holds.
    if (bitmap.format() != ImageFormat::Jpeg || bitmap.isDecoded() || quality < 1 ||
        quality > 100 || bitmap.width() > IMAGING_JPEG_MAX_SIDE ||
        bitmap.height() > IMAGING_JPEG_MAX_SIDE) {
        return IMAGING_INVALID_PARAMETER;
    }
    JpegRowEncoder encoder(quality);
    const int status = StreamJpegRows(bitmap, encoder);
    // The encoder is finished only after a complete stream; otherwise buffer stays empty as
    // cleared above.
    return status == IMAGING_OK ? encoder.finish(buffer) : status;
}

int ScaleJpegFile(const ImageBitmap& bitmap, QSize size, QImage& image) {
    image = QImage();
    // Reduction only, with the full size allowed: for an 800 x 600 file, 800 x 600 passes and 801
    // x 600 is refused.
    if (bitmap.format() != ImageFormat::Jpeg || bitmap.isDecoded() || size.width() < 1 ||
        size.height() < 1 || size.width() > bitmap.width() || size.height() > bitmap.height()) {
        return IMAGING_INVALID_PARAMETER;
    }
    AreaScaler scaler(size);
    const int status = StreamJpegRows(bitmap, scaler);
    if (status != IMAGING_OK) {
        return status;
    }
    image = scaler.result();
    return image.isNull() ? IMAGING_OUT_OF_MEMORY : IMAGING_OK;
}

int EncodePng(ImageBitmap& bitmap, int colourDepth, std::vector<uint8_t>& buffer) {
    buffer.clear();
    if (colourDepth != 24) {
        return IMAGING_INVALID_PARAMETER;
    }
    QImage rgb;
    int status = Rgb24Pixels(bitmap, rgb, false);
    if (status != IMAGING_OK) {
        return status;
    }
    return EncodePngImage(rgb, buffer);
}

bool LoadFileToMemory(const std::string& path, std::vector<uint8_t>& buffer) {
    buffer.clear();
    QFile file;
    if (OpenImageFile(ToQString(path), file) != FileOpenProblem::None) {
        return false;
    }
    const qint64 size = file.size();
    if (size <= 0) {
        return false;
    }
    // Filled apart from buffer, which therefore stays empty on the failures below.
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
        // A read may deliver less than was asked for, hence the loop. A count of 0 before size is
        // reached means that the file has become shorter, which fails; bytes appended since size
        // was taken are not read.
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
    // With box 0 the target is the bitmap's own size, so the reduced decoding below is not taken.
    const QSize target = PreviewSize(bitmap.width(), bitmap.height(), box);
    if (bitmap.isJpeg() && !bitmap.isDecoded() &&
        target != QSize(bitmap.width(), bitmap.height())) {
        // A preview needs a fraction of the pixels: the decoder skips the
        // rest and hands its rows straight to the reduction, so that neither
        // the bitmap nor any full-size image holds them.
        QFile opened;
        QIODevice* file = bitmap.sourceFile(opened);
        if (!file) {
            return IMAGING_PLATFORM_ERROR;
        }
        AreaScaler scaler(target);
        // The target goes to the scaler as the final size and to the decoder as a guide to how far
        // it may reduce. Rows may thus arrive smaller than the header says, which is why the size
        // check of StreamJpegRows has no place here.
        int status = DecodeStatus(DecodeJpegRows(*file, scaler, target.width(), target.height()));
        if (status != IMAGING_OK) {
            return status;
        }
        image = scaler.result();
        return IMAGING_OK;
    }
    int status = DecodedPixels(bitmap);
    if (status != IMAGING_OK) {
        return status;
    }
    return ScaledRgb24(bitmap.image(), target, image);
}

int DrawPreview(ImageBitmap& bitmap, QImage& preview, int box) {
    preview = QImage();
    // JPEGs have no alpha, and leaving before DecodedPixels keeps them on the reduced decoding of
    // DrawImage24. Null bitmaps and negative boxes go there too, to be refused in one place.
    if (bitmap.isNull() || box < 0 || bitmap.isJpeg()) {
        return DrawImage24(bitmap, preview, box);
    }
    int status = DecodedPixels(bitmap);
    if (status != IMAGING_OK) {
        return status;
    }
    if (!bitmap.image().hasAlphaChannel()) {
        return DrawImage24(bitmap, preview, box);
    }
    const QSize target = PreviewSize(bitmap.width(), bitmap.height(), box);
    // Premultiplied before scaling, so that the hidden colour of transparent pixels does not tint
    // the edges. Opaque red averaged with transparent green gives half-transparent red, because
    // the green is already multiplied to 0.
    const QImage premultiplied =
        bitmap.image().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    preview = premultiplied.size() == target
                  ? premultiplied
                  : premultiplied.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // A failed conversion also ends here: a null image differs in size from the target, and
    // scaling it gives null again.
    return preview.isNull() ? IMAGING_OUT_OF_MEMORY : IMAGING_OK;
}

QSize PreviewSize(int width, int height, int box) {
    // An image that fits is never enlarged.
    if (box <= 0 || (width <= box && height <= box)) {
        return QSize(width, height);
    }
    const float side = static_cast<float>(box);
    float newWidth = side;
    // The width is tried at the full box first. For 4000 x 3000 in a box of 200 the height is 3000
    // / 20 = 150, which fits. For 3000 x 4000 it would be about 267, so the height becomes 200 and
    // the width 3000 / 20 = 150.
    float newHeight = static_cast<float>(height) / (static_cast<float>(width) / side);
    if (newHeight > side) {
        newHeight = side;
        newWidth = static_cast<float>(width) / (static_cast<float>(height) / side);
    }
    // A very thin image still gets a visible line of pixels.
    const int w = std::clamp(static_cast<int>(std::lround(newWidth)), 1, box);
    // 10000 x 10 in a box of 200 gives a height of 0.2, which rounds to 0 and is raised to 1.
    const int h = std::clamp(static_cast<int>(std::lround(newHeight)), 1, box);
    return QSize(w, h);
}

} // namespace imaging
