#include "imaging/JpegEncoder.h"

#include "imaging/ImagingStatus.h"
#include "imaging/JpegErrorManager.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

namespace imaging {

namespace {

struct Compression {
    jpeg_compress_struct cinfo;
    JpegErrorManager errors;
    unsigned char* data = nullptr;
    unsigned long size = 0;
    bool created = false;

    ~Compression() {
        if (created) {
            jpeg_destroy_compress(&cinfo);
        }
        std::free(data);
    }
};

int Compress(Compression& c, const QImage& image, int quality) {
    if (setjmp(c.errors.jump)) {
        return JpegErrorStatus(c.errors);
    }
    jpeg_compress_struct& cinfo = c.cinfo;
    jpeg_create_compress(&cinfo);
    c.created = true;
    jpeg_mem_dest(&cinfo, &c.data, &c.size);
    cinfo.image_width = static_cast<JDIMENSION>(image.width());
    cinfo.image_height = static_cast<JDIMENSION>(image.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // Optimised Huffman tables save about 4% of the size but cost a second
    // pass that halves the speed (see the imaging benchmark).
    cinfo.optimize_coding = FALSE;
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[16];
        const int y = static_cast<int>(cinfo.next_scanline);
        const int count = std::min(16, image.height() - y);
        for (int i = 0; i < count; ++i) {
            rows[i] = const_cast<JSAMPROW>(image.constScanLine(y + i));
        }
        jpeg_write_scanlines(&cinfo, rows, static_cast<JDIMENSION>(count));
    }
    jpeg_finish_compress(&cinfo);
    return IMAGING_OK;
}

} // namespace

int EncodeJpegImage(const QImage& image, int quality, std::vector<uint8_t>& out) {
    std::unique_ptr<Compression> c(new (std::nothrow) Compression);
    if (!c) {
        return IMAGING_OUT_OF_MEMORY;
    }
    c->cinfo.err = InstallJpegErrorManager(c->errors);
    int status = Compress(*c, image, quality);
    if (status != IMAGING_OK) {
        return status;
    }
    try {
        out.assign(c->data, c->data + c->size);
    } catch (const std::bad_alloc&) {
        out.clear();
        return IMAGING_OUT_OF_MEMORY;
    }
    return IMAGING_OK;
}

} // namespace imaging
