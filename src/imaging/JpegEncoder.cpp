#include "imaging/JpegEncoder.h"

#include "imaging/ImagingStatus.h"
#include "imaging/JpegErrorManager.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

namespace imaging {

// Everything one compression touches, kept off the stack frames that call
// setjmp so that nothing in it is lost when libjpeg jumps back.
struct JpegCompression {
    jpeg_compress_struct cinfo;
    JpegErrorManager errors;
    unsigned char* data = nullptr;
    unsigned long size = 0;
    bool created = false;

    ~JpegCompression() {
        if (created) {
            jpeg_destroy_compress(&cinfo);
        }
        std::free(data);
    }
};

JpegRowEncoder::JpegRowEncoder(int quality)
    : m_compression(new (std::nothrow) JpegCompression), m_quality(quality),
      m_status(m_compression ? IMAGING_OK : IMAGING_OUT_OF_MEMORY) {
    if (m_compression) {
        m_compression->cinfo.err = InstallJpegErrorManager(m_compression->errors);
    }
}

JpegRowEncoder::~JpegRowEncoder() = default;

// Each call into libjpeg has its own jump back, in the frame that made the
// call: libjpeg's errors never cross the decoder that hands the rows over.
bool JpegRowEncoder::begin(int width, int height) {
    if (m_status != IMAGING_OK) {
        return false;
    }
    JpegCompression& c = *m_compression;
    if (setjmp(c.errors.jump)) {
        m_status = JpegErrorStatus(c.errors);
        return false;
    }
    jpeg_compress_struct& cinfo = c.cinfo;
    jpeg_create_compress(&cinfo);
    c.created = true;
    jpeg_mem_dest(&cinfo, &c.data, &c.size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, m_quality, TRUE);
    // Optimised Huffman tables save about 4% of the size but cost a second
    // pass that halves the speed (see the imaging benchmark).
    cinfo.optimize_coding = FALSE;
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&cinfo, TRUE);
    return true;
}

void JpegRowEncoder::row(int, const uchar* rgb) {
    if (m_status != IMAGING_OK || !m_compression->created) {
        return;
    }
    JpegCompression& c = *m_compression;
    if (setjmp(c.errors.jump)) {
        m_status = JpegErrorStatus(c.errors);
        return;
    }
    JSAMPROW row = const_cast<JSAMPROW>(rgb);
    jpeg_write_scanlines(&c.cinfo, &row, 1);
}

int JpegRowEncoder::finish(std::vector<uint8_t>& out) {
    if (m_status != IMAGING_OK) {
        return m_status;
    }
    JpegCompression& c = *m_compression;
    if (!c.created) {
        return IMAGING_INVALID_PARAMETER;
    }
    if (setjmp(c.errors.jump)) {
        m_status = JpegErrorStatus(c.errors);
        return m_status;
    }
    jpeg_finish_compress(&c.cinfo);
    try {
        out.assign(c.data, c.data + c.size);
    } catch (const std::bad_alloc&) {
        out.clear();
        m_status = IMAGING_OUT_OF_MEMORY;
    }
    return m_status;
}

int EncodeJpegImage(const QImage& image, int quality, std::vector<uint8_t>& out) {
    JpegRowEncoder encoder(quality);
    if (encoder.begin(image.width(), image.height())) {
        for (int y = 0; y < image.height(); ++y) {
            encoder.row(y, image.constScanLine(y));
        }
    }
    return encoder.finish(out);
}

} // namespace imaging
