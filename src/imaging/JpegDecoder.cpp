#include "imaging/JpegDecoder.h"

#include "imaging/ExifOrientation.h"
#include "imaging/FileReadCounts.h"
#include "imaging/ImagingStatus.h"
#include "imaging/JpegErrorManager.h"

#include <algorithm>
#include <cstring>
#include <jerror.h>
#include <memory>
#include <new>
#include <vector>

namespace imaging {

namespace {

// A libjpeg source reading a QIODevice in blocks.
struct DeviceSource {
    static constexpr std::size_t BUFFER_SIZE = 64 * 1024;

    jpeg_source_mgr pub;
    QIODevice* device;
    JOCTET buffer[BUFFER_SIZE];
};

void InitSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
    auto* source = reinterpret_cast<DeviceSource*>(cinfo->src);
    qint64 count =
        source->device->read(reinterpret_cast<char*>(source->buffer), DeviceSource::BUFFER_SIZE);
    if (count <= 0) {
        // The data ended early: hand libjpeg an end marker, as its own sources
        // do, and record the loss through the warning it counts as damage.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        count = 2;
    }
    source->pub.next_input_byte = source->buffer;
    source->pub.bytes_in_buffer = static_cast<std::size_t>(count);
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
    jpeg_source_mgr* source = cinfo->src;
    while (count > 0) {
        if (count <= static_cast<long>(source->bytes_in_buffer)) {
            source->next_input_byte += count;
            source->bytes_in_buffer -= static_cast<std::size_t>(count);
            return;
        }
        count -= static_cast<long>(source->bytes_in_buffer);
        source->bytes_in_buffer = 0;
        // Skip what is still unread without reading it, when the device allows.
        auto* device = reinterpret_cast<DeviceSource*>(source)->device;
        if (!device->isSequential() && device->pos() + count <= device->size()) {
            device->seek(device->pos() + count);
            return;
        }
        FillInputBuffer(cinfo);
    }
}

void TermSource(j_decompress_ptr) {}

void AttachSource(j_decompress_ptr cinfo, DeviceSource& source, QIODevice& device) {
    source.pub.init_source = InitSource;
    source.pub.fill_input_buffer = FillInputBuffer;
    source.pub.skip_input_data = SkipInputData;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = TermSource;
    source.pub.next_input_byte = nullptr;
    source.pub.bytes_in_buffer = 0;
    source.device = &device;
    cinfo->src = &source.pub;
}

PixelFormat PixelFormatOf(const jpeg_decompress_struct& cinfo) {
    switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
        return cinfo.num_components == 1 ? PixelFormat::Grey8 : PixelFormat::Unknown;
    case JCS_YCbCr:
    case JCS_RGB:
        return cinfo.num_components == 3 ? PixelFormat::Rgb24 : PixelFormat::Unknown;
    case JCS_CMYK:
    case JCS_YCCK:
        return cinfo.num_components == 4 ? PixelFormat::Cmyk32 : PixelFormat::Unknown;
    default:
        return PixelFormat::Unknown;
    }
}

// Everything one decompression touches, kept off the stack frame that calls
// setjmp so that nothing in it is lost when libjpeg jumps back.
struct Decompression {
    jpeg_decompress_struct cinfo;
    JpegErrorManager errors;
    JpegScanLimit scanLimit;
    DeviceSource source;
    std::vector<JSAMPLE> cmykRow;
    std::vector<uchar> rgbRow; // a row on its way to a sink
    bool created = false;

    ~Decompression() {
        if (created) {
            jpeg_destroy_decompress(&cinfo);
        }
    }
};

std::unique_ptr<Decompression> StartDecompression() {
    std::unique_ptr<Decompression> d(new (std::nothrow) Decompression);
    if (!d) {
        return nullptr;
    }
    d->cinfo.err = InstallJpegErrorManager(d->errors);
    return d;
}

// Adobe's CMYK JPEGs store the inks inverted (0 is full ink); the marker they
// carry is the only sign of it. Without the marker the inks are plain.
void CmykRowToRgb(const JSAMPLE* cmyk, uchar* rgb, int width, bool inverted) {
    for (int x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        unsigned c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        rgb[0] = static_cast<uchar>((c * k + 127) / 255);
        rgb[1] = static_cast<uchar>((m * k + 127) / 255);
        rgb[2] = static_cast<uchar>((y * k + 127) / 255);
    }
}

int ReadHeader(Decompression& d, QIODevice& device, bool keepExif = false) {
    if (setjmp(d.errors.jump)) {
        return JpegErrorStatus(d.errors);
    }
    jpeg_create_decompress(&d.cinfo);
    d.created = true;
    // Creation clears the object, the source with it.
    AttachSource(&d.cinfo, d.source, device);
    if (keepExif) {
        jpeg_save_markers(&d.cinfo, JPEG_APP0 + 1, 0xFFFF);
    }
    jpeg_read_header(&d.cinfo, TRUE);
    // This build of libjpeg refuses other samples here already; one that
    // reads their header would fail at the first row.
    if (d.cinfo.data_precision != 8 || PixelFormatOf(d.cinfo) == PixelFormat::Unknown) {
        return IMAGING_UNKNOWN_FORMAT;
    }
    return IMAGING_OK;
}

// Where the decoded rows go: into the rows of an image, or one by one to a
// sink.
struct RowTarget {
    QImage* image = nullptr;
    RgbRowSink* sink = nullptr;
};

int DecodePixels(Decompression& d, RowTarget target, int minWidth, int minHeight) {
    if (setjmp(d.errors.jump)) {
        return JpegErrorStatus(d.errors);
    }
    jpeg_decompress_struct& cinfo = d.cinfo;
    const bool cmyk = PixelFormatOf(cinfo) == PixelFormat::Cmyk32;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGB;
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.scale_num = 8;
    cinfo.scale_denom = 8;
    if (minWidth > 0 && minHeight > 0) {
        for (unsigned num = 1; num < 8; ++num) {
            cinfo.scale_num = num;
            jpeg_calc_output_dimensions(&cinfo);
            if (cinfo.output_width >= static_cast<JDIMENSION>(minWidth) &&
                cinfo.output_height >= static_cast<JDIMENSION>(minHeight)) {
                break;
            }
            cinfo.scale_num = 8;
        }
    }
    jpeg_calc_output_dimensions(&cinfo);
    const int width = static_cast<int>(cinfo.output_width);
    const int height = static_cast<int>(cinfo.output_height);
    // Rows that go to a sink are never held together, so only a whole image
    // has the pixel limit.
    if (target.image && ExceedsPixelLimit(width, height)) {
        return IMAGING_OUT_OF_MEMORY;
    }
    d.errors.stopAtDamage = true;
    jpeg_start_decompress(&cinfo);
    if (target.image) {
        *target.image = QImage(width, height, QImage::Format_RGB888);
        if (target.image->isNull()) {
            return IMAGING_OUT_OF_MEMORY;
        }
    } else if (!target.sink->begin(width, height)) {
        return IMAGING_OUT_OF_MEMORY;
    }
    try {
        if (cmyk) {
            d.cmykRow.resize(static_cast<std::size_t>(width) * 4);
        }
        if (target.sink) {
            d.rgbRow.resize(static_cast<std::size_t>(width) * 3);
        }
    } catch (const std::bad_alloc&) {
        return IMAGING_OUT_OF_MEMORY;
    }
    const bool inverted = cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = static_cast<int>(cinfo.output_scanline);
        uchar* rgb = target.image ? target.image->scanLine(y) : d.rgbRow.data();
        if (cmyk || target.sink) {
            JSAMPROW row = cmyk ? d.cmykRow.data() : rgb;
            jpeg_read_scanlines(&cinfo, &row, 1);
            if (cmyk) {
                CmykRowToRgb(row, rgb, width, inverted);
            }
            if (target.sink) {
                target.sink->row(y, rgb);
            }
        } else {
            JSAMPROW rows[16];
            const int count = std::min<int>(16, height - y);
            for (int i = 0; i < count; ++i) {
                rows[i] = target.image->scanLine(y + i);
            }
            jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(count));
        }
    }
    // The pixels are complete here; markers or junk after them do not matter,
    // so the rest of the file is not read.
    if (d.errors.damageWarnings > 0) {
        return IMAGING_UNKNOWN_FORMAT;
    }
    return IMAGING_OK;
}

// The orientation of the first APP1 segment that is an EXIF one.
int ExifOrientationOf(const jpeg_decompress_struct& cinfo) {
    for (jpeg_saved_marker_ptr marker = cinfo.marker_list; marker != nullptr;
         marker = marker->next) {
        if (marker->marker == JPEG_APP0 + 1 && marker->data_length >= 6 &&
            std::memcmp(marker->data, "Exif\0\0", 6) == 0) {
            return ExifOrientation(marker->data, marker->data_length);
        }
    }
    return kUprightOrientation;
}

int Decode(QIODevice& device, RowTarget target, int minWidth, int minHeight) {
    std::unique_ptr<Decompression> d = StartDecompression();
    if (!d) {
        return IMAGING_OUT_OF_MEMORY;
    }
    int status = ReadHeader(*d, device);
    if (status == IMAGING_OK) {
        InstallJpegScanLimit(&d->cinfo, d->scanLimit);
        status = DecodePixels(*d, target, minWidth, minHeight);
    }
    return status;
}

} // namespace

int ReadJpegHeader(QIODevice& device, JpegHeader& header) {
    CountHeaderRead();
    std::unique_ptr<Decompression> d = StartDecompression();
    if (!d) {
        return IMAGING_OUT_OF_MEMORY;
    }
    int status = ReadHeader(*d, device, true);
    const jpeg_decompress_struct& cinfo = d->cinfo;
    // Known once the frame header was read, also when it was refused.
    if (cinfo.data_precision != 0) {
        header.precision = cinfo.data_precision;
    }
    if (status != IMAGING_OK) {
        return status;
    }
    header.width = static_cast<int>(cinfo.image_width);
    header.height = static_cast<int>(cinfo.image_height);
    header.pixelFormat = PixelFormatOf(cinfo);
    header.orientation = ExifOrientationOf(cinfo);
    header.storable = cinfo.data_precision == 8 && !cinfo.arith_code;
    header.invertedInks = header.pixelFormat == PixelFormat::Cmyk32 && cinfo.saw_Adobe_marker;
    // libjpeg has read the markers and the component ids to decide this.
    header.rgbComponents = cinfo.num_components == 3 && cinfo.jpeg_color_space == JCS_RGB;
    return IMAGING_OK;
}

int DecodeJpeg(QIODevice& device, QImage& image, int minWidth, int minHeight) {
    RowTarget target;
    target.image = &image;
    const int status = Decode(device, target, minWidth, minHeight);
    if (status != IMAGING_OK) {
        image = QImage();
    }
    return status;
}

int DecodeJpegRows(QIODevice& device, RgbRowSink& sink, int minWidth, int minHeight) {
    RowTarget target;
    target.sink = &sink;
    return Decode(device, target, minWidth, minHeight);
}

} // namespace imaging
