#include "imaging/PngEncoder.h"

#include "imaging/ImagingStatus.h"

#include <csetjmp>
#include <memory>
#include <new>
#include <png.h>

namespace imaging {

namespace {

struct PngWrite {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<uint8_t>* out = nullptr;
    bool outOfMemory = false;

    ~PngWrite() { png_destroy_write_struct(&png, &info); }
};

void AppendData(png_structp png, png_bytep data, png_size_t length) {
    auto* write = static_cast<PngWrite*>(png_get_io_ptr(png));
    try {
        write->out->insert(write->out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        // No exception may cross libpng; its error jump ends the encoding.
        write->outOfMemory = true;
        png_error(png, "out of memory");
    }
}

void FlushNothing(png_structp) {}

void IgnoreWarning(png_structp, png_const_charp) {}

[[noreturn]] void jumpBack(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

int Encode(PngWrite& w, const QImage& image, const PngSettings& settings) {
    if (setjmp(png_jmpbuf(w.png))) {
        return IMAGING_OUT_OF_MEMORY;
    }
    png_set_write_fn(w.png, &w, AppendData, FlushNothing);
    png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(image.width()),
                 static_cast<png_uint_32>(image.height()), 8,
                 image.format() == QImage::Format_Grayscale8 ? PNG_COLOR_TYPE_GRAY
                                                             : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(w.png, settings.zlibLevel);
    if (settings.filters >= 0) {
        png_set_filter(w.png, PNG_FILTER_TYPE_BASE, settings.filters);
    }
    // Larger IDAT chunks: fewer chunk headers for the PDF writer to walk.
    png_set_compression_buffer_size(w.png, 256 * 1024);
    png_write_info(w.png, w.info);
    for (int y = 0; y < image.height(); ++y) {
        png_write_row(w.png, const_cast<png_bytep>(image.constScanLine(y)));
    }
    png_write_end(w.png, w.info);
    return IMAGING_OK;
}

} // namespace

int EncodePngImage(const QImage& image, std::vector<uint8_t>& out, const PngSettings& settings) {
    std::unique_ptr<PngWrite> w(new (std::nothrow) PngWrite);
    if (!w) {
        return IMAGING_OUT_OF_MEMORY;
    }
    w->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpBack, IgnoreWarning);
    if (w->png) {
        w->info = png_create_info_struct(w->png);
    }
    if (!w->png || !w->info) {
        return IMAGING_OUT_OF_MEMORY;
    }
    std::vector<uint8_t> data;
    w->out = &data;
    int status = Encode(*w, image, settings);
    if (status != IMAGING_OK) {
        return status;
    }
    try {
        data.shrink_to_fit();
    } catch (const std::bad_alloc&) {
        return IMAGING_OUT_OF_MEMORY;
    }
    out = std::move(data);
    return IMAGING_OK;
}

} // namespace imaging
