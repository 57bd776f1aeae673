#pragma once

// Reading image files: the header facts from the first bytes, and the pixels of
// the first frame. JPEG goes through libjpeg, HEIF and AVIF through libheif,
// WebP through libwebp, the other formats through Qt's image readers.

#include "imaging/ImageBitmap.h"
#include "imaging/TiffPages.h"

#include <QIODevice>
#include <QImage>
#include <QString>

namespace imaging {

// The decoder a HEIF file needs that this system's libheif lacks.
enum class MissingDecoder {
    None,
    Heic, // HEVC
    Avif, // AV1
};

struct ImageHeader {
    ImageFormat format = ImageFormat::None;
    int width = 0;
    int height = 0;
    PixelFormat pixelFormat = PixelFormat::Unknown;
    // The EXIF orientation of a JPEG, or a TIFF's or PNG's own (FileOrientation.h).
    int orientation = 1;
    bool jpegStorable = false;
    bool jpegInvertedInks = false;
    bool jpegRgbComponents = false;
    // The bits of a JPEG's samples, filled in also when the header is refused
    // for them (kUndecodableJpegPrecision).
    int jpegPrecision = 8;
    // A PNG whose signature and header chunk let its compressed pixels go
    // into a PDF as they are stored (PngHeaderPassThroughColour); the rest of
    // the file may still rule that out.
    bool pngStorable = false;
    // A PNG of grey samples (colour type 0 or 4), whose pixels stay grey
    // however they are decoded, with alpha or without.
    bool pngGrey = false;
    // The page of a multi-page TIFF this header is of (0 for the first), and
    // the pages of its file as their walk found them (1 for other formats).
    // The pages are counted with the first page's header; a later page's
    // gives the pages up to its own.
    int page = 0;
    int pageCount = 1;
    TiffPagesEnd pagesEnd = TiffPagesEnd::Whole;
    // A HEIF file refused because its coding cannot be decoded here, filled in
    // with the format when the header is refused for it.
    MissingDecoder missingDecoder = MissingDecoder::None;
};

// Reads the header of the image on device (open for reading, at its start),
// of the given page for a multi-page TIFF. 0, also for an image beyond
// IMAGING_MAX_PIXELS; 13 for unknown, empty or damaged data, and for a page
// the file has not (with jpegPrecision filled in for a JPEG whose frame header
// was read, and missingDecoder for a HEIF file this system cannot decode); 3
// when memory fails.
int ReadImageHeader(QIODevice& device, ImageHeader& header, int page = 0);

// Decodes the first frame of the image on device (open, at its start) whose
// format is known, or the given page of a multi-page TIFF. No orientation is
// applied. JPEGs come as Format_RGB888, reduced when minWidth and
// minHeight ask for it; other formats in the reader's own format. 0; 13 for
// truncated or damaged data; 3 when memory fails or the decoded image would
// be beyond IMAGING_MAX_PIXELS.
int DecodeImageFile(QIODevice& device, ImageFormat format, QImage& image, int minWidth = 0,
                    int minHeight = 0, int page = 0);

// Whether the file at path is a JPEG of 12-bit samples: the only reason why
// ReadImageHeader refuses it is that the system's libjpeg decodes 8-bit
// samples alone.
bool IsUndecodableJpeg(const QString& path);

// The reason such a file is skipped, as shown beside its name.
QString UndecodableJpegNote();

// The decoder the HEIF or AVIF file at path needs that this system lacks;
// MissingDecoder::None for any other file.
MissingDecoder MissingDecoderOfFile(const QString& path);

// The reason a file is skipped for the missing decoder, as shown beside its
// name; empty for MissingDecoder::None.
QString MissingDecoderNote(MissingDecoder missing);

} // namespace imaging
