#include "imaging/JpegEncoder.h"

#include "imaging/ImagingStatus.h"
#include "imaging/JpegErrorManager.h"

#include <algorithm>
#include <cstdint>
#include <jerror.h>
#include <memory>
#include <new>
#include <stdexcept>

namespace imaging {

namespace {

// The compressed bytes go into a vector that the compression owns: libjpeg's
// own memory destination frees and replaces its buffer as it grows and hands
// the caller the final pointer only when the compression finishes, so a
// compression abandoned half-way (the decoder that feeds it failed) would
// leave the caller holding a pointer that was already freed.
struct VectorDestination {
    static constexpr std::size_t FIRST_SIZE = 64 * 1024;

    jpeg_destination_mgr pub;
    std::vector<uint8_t> bytes;
    std::size_t byteLimit = SIZE_MAX;

    // Makes room for more bytes after those written; false when memory (or
    // the limit) does not allow it. Never throws: it is called from inside
    // libjpeg.
    bool grow() noexcept {
        const std::size_t used = bytes.size();
        if (used >= byteLimit) {
            return false;
        }
        const std::size_t wanted = used == 0 ? FIRST_SIZE : std::min(used * 2, byteLimit);
        try {
            bytes.resize(wanted);
        } catch (const std::bad_alloc&) {
            return false;
        } catch (const std::length_error&) {
            return false;
        }
        pub.next_output_byte = bytes.data() + used;
        pub.free_in_buffer = wanted - used;
        return true;
    }

    std::size_t written() const { return bytes.size() - pub.free_in_buffer; }
};

VectorDestination& DestinationOf(j_compress_ptr cinfo) {
    return *static_cast<VectorDestination*>(cinfo->client_data);
}

void StartDestination(j_compress_ptr cinfo) {
    VectorDestination& dest = DestinationOf(cinfo);
    dest.bytes.clear();
    dest.pub.next_output_byte = nullptr;
    dest.pub.free_in_buffer = 0;
    if (!dest.grow()) {
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
    }
}

// Called when the buffer is full, whatever free_in_buffer says.
boolean GrowDestination(j_compress_ptr cinfo) {
    VectorDestination& dest = DestinationOf(cinfo);
    dest.pub.free_in_buffer = 0;
    if (!dest.grow()) {
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
    }
    return TRUE;
}

void EndDestination(j_compress_ptr) {}

} // namespace

// Everything one compression touches, kept off the stack frames that call
// setjmp so that nothing in it is lost when libjpeg jumps back. It owns every
// piece: the libjpeg object, its error manager and the bytes written so far,
// so that a compression ended at any point is released here and only here.
struct JpegCompression {
    jpeg_compress_struct cinfo;
    JpegErrorManager errors;
    VectorDestination destination;
    bool created = false;

    JpegCompression() {
        destination.pub.init_destination = StartDestination;
        destination.pub.empty_output_buffer = GrowDestination;
        destination.pub.term_destination = EndDestination;
    }

    ~JpegCompression() {
        if (created) {
            jpeg_destroy_compress(&cinfo);
        }
    }
};

JpegRowEncoder::JpegRowEncoder(int quality, std::size_t byteLimit, bool grey)
    : m_compression(new (std::nothrow) JpegCompression), m_quality(quality), m_grey(grey),
      m_status(m_compression ? IMAGING_OK : IMAGING_OUT_OF_MEMORY) {
    if (m_compression) {
        m_compression->cinfo.err = InstallJpegErrorManager(m_compression->errors);
        m_compression->destination.byteLimit = byteLimit;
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
    cinfo.client_data = &c.destination;
    cinfo.dest = &c.destination.pub;
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = m_grey ? 1 : 3;
    cinfo.in_color_space = m_grey ? JCS_GRAYSCALE : JCS_RGB;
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
    std::vector<uint8_t>& bytes = c.destination.bytes;
    bytes.resize(c.destination.written());
    // Sized exactly: a page's data may wait in the queue for its turn, and
    // spare room would be held as long.
    bytes.shrink_to_fit();
    out = std::move(bytes);
    return m_status;
}

int EncodeJpegImage(const QImage& image, int quality, std::vector<uint8_t>& out) {
    JpegRowEncoder encoder(quality, SIZE_MAX, image.format() == QImage::Format_Grayscale8);
    if (encoder.begin(image.width(), image.height())) {
        for (int y = 0; y < image.height(); ++y) {
            encoder.row(y, image.constScanLine(y));
        }
    }
    return encoder.finish(out);
}

} // namespace imaging
