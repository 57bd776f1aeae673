#pragma once

// A loaded image. It knows its format, pixel size and pixel format from the
// file's header and decodes its pixels only when they are first needed, so that
// a JPEG copied into a PDF unchanged is never decoded. A bitmap is a movable
// handle: it is never shared between threads, and release() frees what it
// holds.

#include "imaging/ImagingStatus.h"

#include <QFile>
#include <QImage>
#include <QString>
#include <memory>
#include <utility>

namespace imaging {

struct ImageHeader;

// Where the bitmap's pixels come from.
enum class ImageFormat {
    None, // a null bitmap
    Jpeg,
    Png,
    Bmp,
    Tiff,
    Gif,
    Heif, // HEIC, HEIF and AVIF
    Webp,
    Memory, // made in memory by an operation (redrawn or scaled)
};

// How the pixels are stored in the source.
enum class PixelFormat {
    Unknown,
    Indexed, // palette or 1-bit
    Grey8,
    Grey16,
    Rgb24, // three 8-bit colour components (RGB or YCbCr for a JPEG)
    Argb32,
    Rgb48,
    Argb64,
    Cmyk32, // CMYK or YCCK JPEG
};

// Whether an image of this format and pixel format, with its header's
// verdict on the coding (8-bit samples, Huffman coded), is a JPEG a PDF can
// hold as it is stored: grey, three colour components or CMYK.
inline bool IsStorableJpeg(ImageFormat format, bool storableCoding, PixelFormat pixels) {
    return format == ImageFormat::Jpeg && storableCoding &&
           (pixels == PixelFormat::Grey8 || pixels == PixelFormat::Rgb24 ||
            pixels == PixelFormat::Cmyk32);
}

class ImageBitmap {
  public:
    ImageBitmap() = default;
    ImageBitmap(ImageBitmap&& other) noexcept;
    ImageBitmap& operator=(ImageBitmap&& other) noexcept;
    ImageBitmap(const ImageBitmap&) = delete;
    ImageBitmap& operator=(const ImageBitmap&) = delete;
    ~ImageBitmap() = default;

    // An in-memory bitmap holding the image (Format_RGB888 expected, or
    // Format_Grayscale8 for a grey page).
    static ImageBitmap fromImage(QImage image);
    // The image whose header was read from the file at path, undecoded. Its
    // pixels are read from file when one is given (the open file the header
    // came from, which the bitmap keeps until it is released), else from the
    // path, opened when they are needed.
    static ImageBitmap fromHeader(const QString& path, const ImageHeader& header,
                                  std::unique_ptr<QFile> file = nullptr);

    bool isNull() const { return m_format == ImageFormat::None; }
    ImageFormat format() const { return m_format; }
    bool isJpeg() const { return m_format == ImageFormat::Jpeg; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    PixelFormat pixelFormat() const { return m_pixelFormat; }
    // The JPEG can go into a PDF unchanged as an RGB image.
    bool isJpegRgb24() const { return isJpeg() && m_pixelFormat == PixelFormat::Rgb24; }
    // The JPEG can go into a PDF unchanged: 8-bit samples, Huffman coded, and
    // grey, three colour components or CMYK.
    bool isJpegStorable() const { return IsStorableJpeg(m_format, m_jpegStorable, m_pixelFormat); }
    // A CMYK JPEG whose inks are stored inverted, as Adobe's files are.
    bool hasInvertedInks() const { return m_jpegInvertedInks; }
    // A JPEG whose three components hold RGB rather than YCbCr.
    bool hasRgbComponents() const { return m_jpegRgbComponents; }
    // A PNG whose header lets its compressed pixels go into a PDF as stored.
    bool isPngStorable() const { return m_format == ImageFormat::Png && m_pngStorable; }
    // A PNG of grey samples, with alpha or without: its pixels are grey.
    bool isPngGrey() const { return m_format == ImageFormat::Png && m_pngGrey; }
    // The EXIF orientation of the file, 1 to 8 (ExifOrientation.h); 1 for a
    // file without one and for a bitmap made in memory.
    int orientation() const { return m_orientation; }
    // The page of a multi-page TIFF that the pixels are of; 0 for the first.
    int page() const { return m_page; }
    QString path() const { return m_path; }
    // The file the pixels are read from, at its start: the one the bitmap
    // holds, else the path opened into opened. Null when it cannot be had.
    QIODevice* sourceFile(QFile& opened) const;

    bool isDecoded() const { return !m_image.isNull(); }
    // Decodes the pixels once: IMAGING_OK, IMAGING_OUT_OF_MEMORY, or
    // IMAGING_UNKNOWN_FORMAT for truncated or corrupt data (never a half-decoded
    // image). A null bitmap gives IMAGING_INVALID_PARAMETER.
    int decode();
    // The decoded pixels; a null image until decode() succeeded.
    const QImage& image() const { return m_image; }
    // Hands the decoded pixels over; the bitmap is undecoded afterwards.
    QImage takeImage() { return std::exchange(m_image, QImage()); }
    // The image is beyond the layer's pixel limit: its pixels are never
    // decoded whole (a JPEG may still pass unchanged or give a preview).
    bool exceedsPixelLimit() const { return ExceedsPixelLimit(m_width, m_height); }

    // Frees the pixels and forgets the file; the bitmap becomes null.
    void release();

  private:
    ImageFormat m_format = ImageFormat::None;
    PixelFormat m_pixelFormat = PixelFormat::Unknown;
    int m_width = 0;
    int m_height = 0;
    int m_orientation = 1;
    int m_page = 0;
    bool m_jpegStorable = false;
    bool m_jpegInvertedInks = false;
    bool m_jpegRgbComponents = false;
    bool m_pngStorable = false;
    bool m_pngGrey = false;
    QString m_path;
    std::unique_ptr<QFile> m_file;
    QImage m_image;
};

} // namespace imaging
