#include "imaging/ImageFileReader.h"

#include "imaging/FileOrientation.h"
#include "imaging/FileReadCounts.h"
#include "imaging/HeifReader.h"
#include "imaging/ImageFileOpen.h"
#include "imaging/ImageSignature.h"
#include "imaging/ImageStructureCheck.h"
#include "imaging/ImagingStatus.h"
#include "imaging/JpegDecoder.h"
#include "imaging/PngPassThrough.h"
#include "imaging/WebpReader.h"
#include "pdfwriter/ImageFileStructure.h"

#include <QImageReader>
#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>
#include <optional>

namespace imaging {

namespace {

const char* ReaderFormatName(ImageFormat format) {
    switch (format) {
    case ImageFormat::Png:
        return "png";
    case ImageFormat::Bmp:
        return "bmp";
    case ImageFormat::Tiff:
        return "tiff";
    case ImageFormat::Gif:
        return "gif";
    default:
        return nullptr;
    }
}

// Qt refuses images above a process-wide allocation limit that is too small
// for large photos. The layer's own pixel limit is checked on every header, so
// Qt's is raised once to admit it even at 8 bytes per pixel (16-bit RGBA).
void RaiseReaderAllocationLimit() {
    static std::once_flag once;
    std::call_once(once, [] {
        constexpr long long mebibyte = 1024 * 1024;
        QImageReader::setAllocationLimit(
            static_cast<int>((IMAGING_MAX_PIXELS * 8 + mebibyte - 1) / mebibyte));
    });
}

PixelFormat PixelFormatOf(QImage::Format format) {
    switch (format) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
        return PixelFormat::Indexed;
    case QImage::Format_Grayscale8:
        return PixelFormat::Grey8;
    case QImage::Format_Grayscale16:
        return PixelFormat::Grey16;
    case QImage::Format_RGB32:
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
    case QImage::Format_RGBX8888:
        return PixelFormat::Rgb24;
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        return PixelFormat::Argb32;
    case QImage::Format_RGBX64:
        return PixelFormat::Rgb48;
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
        return PixelFormat::Argb64;
    default:
        return PixelFormat::Unknown;
    }
}

// The image's size as its header gives it. Qt's BMP reader reports the height
// of a top-down bitmap (rows stored from the top) as negative, though it reads
// the pixels upright; and a GIF's first frame is drawn on its logical screen,
// whose size Qt's reader keeps to itself when the screen is too large for it.
QSize HeaderSize(QImageReader& reader, ImageFormat format) {
    if (format == ImageFormat::Gif) {
        const QByteArray start = reader.device()->peek(10);
        if (start.size() == 10) {
            const auto* b = reinterpret_cast<const uchar*>(start.constData());
            const QSize screen(b[6] | (b[7] << 8), b[8] | (b[9] << 8));
            if (ExceedsPixelLimit(screen.width(), screen.height())) {
                return screen;
            }
        }
    }
    QSize size = reader.size();
    if (format == ImageFormat::Bmp && size.height() < 0 && size.height() != INT_MIN) {
        size.setHeight(-size.height());
    }
    return size;
}

// Qt's readers say only that a read failed. Whether the image's memory could
// be had tells a lack of memory from damaged data.
bool CanAllocate(const QSize& size, QImage::Format format) {
    const QImage trial(size, format == QImage::Format_Invalid ? QImage::Format_ARGB32 : format);
    return !trial.isNull();
}

} // namespace

int ReadImageHeader(QIODevice& device, ImageHeader& header, int page) {
    const QByteArray signature = device.peek(IMAGE_SIGNATURE_LENGTH);
    const ImageFormat format =
        SniffImageFormat(signature.constData(), static_cast<std::size_t>(signature.size()));
    if (format == ImageFormat::None) {
        return IMAGING_UNKNOWN_FORMAT;
    }
    if (format == ImageFormat::Jpeg) {
        JpegHeader jpeg;
        int status = ReadJpegHeader(device, jpeg);
        if (status != IMAGING_OK) {
            // Known once the frame header was read, also when it was refused.
            header.jpegPrecision = jpeg.precision;
            return status;
        }
        header = {format, jpeg.width, jpeg.height, jpeg.pixelFormat};
        header.jpegPrecision = jpeg.precision;
        header.orientation = jpeg.orientation;
        header.jpegStorable = jpeg.storable;
        header.jpegInvertedInks = jpeg.invertedInks;
        header.jpegRgbComponents = jpeg.rgbComponents;
        return IMAGING_OK;
    }
    if (format == ImageFormat::Heif) {
        return ReadHeifHeader(device, header);
    }
    if (format == ImageFormat::Webp) {
        return ReadWebpHeader(device, header);
    }
    CountHeaderRead();
    bool pngStorable = false;
    bool pngGrey = false;
    if (format == ImageFormat::Png) {
        const QByteArray start = device.peek(qint64(imagefile::kPngHeaderEnd));
        const auto* bytes = reinterpret_cast<const uint8_t*>(start.constData());
        const auto size = static_cast<size_t>(start.size());
        pngStorable = PngHeaderPassThroughColour(bytes, size) != PngPassThroughColour::None;
        const std::optional<imagefile::PngHeader> png = imagefile::ReadPngHeader(bytes, size);
        pngGrey = png && (png->colourType == 0 || png->colourType == 4);
    }
    // A later page of a TIFF is read as the one-page file of that page.
    TiffPages pages{1, TiffPagesEnd::Whole};
    std::unique_ptr<QIODevice> pageView;
    QIODevice* source = &device;
    if (format == ImageFormat::Tiff && page == 0) {
        pages = CountTiffPages(device);
    } else if (format == ImageFormat::Tiff) {
        // The pages were counted with the first: the walk to this one is all.
        pageView = OpenTiffPage(device, page);
        if (!pageView) {
            return IMAGING_UNKNOWN_FORMAT;
        }
        source = pageView.get();
        pages.count = page + 1;
    } else if (page > 0) {
        return IMAGING_UNKNOWN_FORMAT;
    }
    int status = CheckImageStructure(*source, format);
    if (status != IMAGING_OK) {
        return status;
    }
    RaiseReaderAllocationLimit();
    QImageReader reader(source, ReaderFormatName(format));
    const QSize size = HeaderSize(reader, format);
    if (!size.isValid() || size.isEmpty()) {
        return IMAGING_UNKNOWN_FORMAT;
    }
    // An image beyond the pixel limit is still read: its size is what the
    // caller needs to refuse it by name.
    header = {format, size.width(), size.height(), PixelFormatOf(reader.imageFormat())};
    header.pngStorable = pngStorable;
    header.pngGrey = pngGrey;
    header.orientation = ReadFileOrientation(*source, format);
    header.page = page;
    header.pageCount = std::max(pages.count, 1);
    header.pagesEnd = pages.end;
    return IMAGING_OK;
}

int DecodeImageFile(QIODevice& device, ImageFormat format, QImage& image, int minWidth,
                    int minHeight, int page) {
    if (format == ImageFormat::Jpeg) {
        return page == 0 ? DecodeJpeg(device, image, minWidth, minHeight) : IMAGING_UNKNOWN_FORMAT;
    }
    if (format == ImageFormat::Heif) {
        return DecodeHeif(device, image);
    }
    if (format == ImageFormat::Webp) {
        return DecodeWebp(device, image);
    }
    const char* name = ReaderFormatName(format);
    if (!name) {
        return IMAGING_UNKNOWN_FORMAT;
    }
    std::unique_ptr<QIODevice> pageView;
    QIODevice* source = &device;
    if (page > 0) {
        pageView = format == ImageFormat::Tiff ? OpenTiffPage(device, page) : nullptr;
        if (!pageView) {
            return IMAGING_UNKNOWN_FORMAT;
        }
        source = pageView.get();
    }
    RaiseReaderAllocationLimit();
    QImageReader reader(source, name);
    // The program turns images by their orientation itself, where it is asked to.
    reader.setAutoTransform(false);
    const QSize size = HeaderSize(reader, format);
    if (!size.isValid() || size.isEmpty()) {
        return IMAGING_UNKNOWN_FORMAT;
    }
    if (ExceedsPixelLimit(size.width(), size.height())) {
        return IMAGING_OUT_OF_MEMORY;
    }
    const QImage::Format readerFormat = reader.imageFormat();
    // One read only: it gives the first frame of an animation or of a
    // multi-page TIFF, and never walks the later frames.
    QImage decoded;
    if (!reader.read(&decoded) || decoded.isNull()) {
        image = QImage();
        return CanAllocate(size, readerFormat) ? IMAGING_UNKNOWN_FORMAT : IMAGING_OUT_OF_MEMORY;
    }
    image = std::move(decoded);
    return IMAGING_OK;
}

bool IsUndecodableJpeg(const QString& path) {
    QFile file;
    if (OpenImageFile(path, file) != FileOpenProblem::None) {
        return false;
    }
    const QByteArray signature = file.peek(IMAGE_SIGNATURE_LENGTH);
    if (SniffImageFormat(signature.constData(), static_cast<std::size_t>(signature.size())) !=
        ImageFormat::Jpeg) {
        return false;
    }
    JpegHeader header;
    return ReadJpegHeader(file, header) == IMAGING_UNKNOWN_FORMAT &&
           header.precision == kUndecodableJpegPrecision;
}

QString UndecodableJpegNote() {
    return QStringLiteral("12-bit JPEG, which this system cannot decode");
}

MissingDecoder MissingDecoderOfFile(const QString& path) {
    QFile file;
    if (OpenImageFile(path, file) != FileOpenProblem::None) {
        return MissingDecoder::None;
    }
    const QByteArray signature = file.peek(IMAGE_SIGNATURE_LENGTH);
    if (SniffImageFormat(signature.constData(), static_cast<std::size_t>(signature.size())) !=
        ImageFormat::Heif) {
        return MissingDecoder::None;
    }
    ImageHeader header;
    return ReadHeifHeader(file, header) == IMAGING_UNKNOWN_FORMAT ? header.missingDecoder
                                                                  : MissingDecoder::None;
}

QString MissingDecoderNote(MissingDecoder missing) {
    switch (missing) {
    case MissingDecoder::Heic:
        return QStringLiteral("no HEIC decoder on this system");
    case MissingDecoder::Avif:
        return QStringLiteral("no AVIF decoder on this system");
    case MissingDecoder::None:
        break;
    }
    return QString();
}

} // namespace imaging
