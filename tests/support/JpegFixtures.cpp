/*
 * Makes JPEG files in memory with libjpeg, in variants that differ in colour space, markers,
 * claimed sample depth and scan script, and decodes a JPEG back to RGB. The makers fill in the
 * public cinfo of a JpegWriter and then call Write. The order of the settings matters throughout,
 * because jpeg_set_defaults and jpeg_set_colorspace overwrite fields that are set before them.
 */
#include "JpegFixtures.h"

// libjpeg's header needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace testsupport {

namespace {

// A compressor writing to memory; the caller sets the image's facts.
class JpegWriter {
  public:
    JpegWriter() {
        // The error handler has to be in place before the compressor is created, since creation
        // can already report errors. The standard handler ends the process on a fatal error, so
        // there are no results to check here.
        cinfo.err = jpeg_std_error(&m_errors);
        jpeg_create_compress(&cinfo);
        // libjpeg keeps the addresses of m_data and m_size and updates both as it writes.
        jpeg_mem_dest(&cinfo, &m_data, &m_size);
    }
    ~JpegWriter() {
        jpeg_destroy_compress(&cinfo);
        // The memory destination allocates its buffer with malloc and leaves freeing it to the
        // caller.
        std::free(m_data);
    }
    // A copy would share the buffer, and its libjpeg state would still point into the first
    // object.
    JpegWriter(const JpegWriter&) = delete;
    JpegWriter& operator=(const JpegWriter&) = delete;

    // The samples must hold image_height rows of image_width * input_components bytes, without
    // padding.
    Bytes Write(const Bytes& samples) {
        jpeg_start_compress(&cinfo, TRUE);
        const size_t rowSize = static_cast<size_t>(cinfo.image_width) * cinfo.input_components;
        while (cinfo.next_scanline < cinfo.image_height) {
            // libjpeg's row type is not const, though the compressor only reads. next_scanline is
            // advanced by the library with each row written.
            JSAMPROW row = const_cast<JSAMPROW>(samples.data()) + cinfo.next_scanline * rowSize;
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        // Only after this call are all bytes in the buffer and m_data and m_size final.
        jpeg_finish_compress(&cinfo);
        return Bytes(m_data, m_data + m_size);
    }

    jpeg_compress_struct cinfo{};

  private:
    jpeg_error_mgr m_errors{};
    unsigned char* m_data = nullptr;
    unsigned long m_size = 0;
};

} // namespace

namespace {

// A writer set up for RGB pixels at quality, with the library's defaults.
void SetUpRgb(JpegWriter& writer, const Pixels& pixels, int quality) {
    writer.cinfo.image_width = static_cast<JDIMENSION>(pixels.width);
    writer.cinfo.image_height = static_cast<JDIMENSION>(pixels.height);
    writer.cinfo.input_components = 3;
    writer.cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; they include a quality, so the
    // wanted one comes after.
    jpeg_set_defaults(&writer.cinfo);
    jpeg_set_quality(&writer.cinfo, quality, TRUE);
}

} // namespace

Bytes MakeJpeg(const Pixels& pixels, int quality) {
    JpegWriter writer;
    SetUpRgb(writer, pixels, quality);
    return writer.Write(pixels.samples);
}

Bytes MakeRgbComponentJpeg(const Pixels& pixels, int quality, bool adobeMarker) {
    JpegWriter writer;
    SetUpRgb(writer, pixels, quality);
    // Names the components 'R', 'G', 'B' and drops the JFIF marker.
    jpeg_set_colorspace(&writer.cinfo, JCS_RGB);
    // jpeg_set_colorspace switches the Adobe marker on for RGB, so the caller's choice has to come
    // after it.
    writer.cinfo.write_Adobe_marker = adobeMarker ? TRUE : FALSE;
    return writer.Write(pixels.samples);
}

// Encodes a plain 8-bit image of one colour and then patches its frame header to claim 12 bits;
// the coded data is left as it was.
Bytes MakeTwelveBitJpeg(int width, int height) {
    Pixels pixels{width, height, 3, {}};
    for (int i = 0; i < width * height; ++i) {
        pixels.samples.insert(pixels.samples.end(), {40, 120, 200});
    }
    Bytes data = MakeJpeg(pixels, 90);
    // The segments after the start of image, each marker followed by its
    // length, up to the frame header.
    for (size_t at = 2; at + 4 < data.size();) {
        // `at` stands on the 0xFF of a marker: its code is at + 1, its length at + 2 and at + 3,
        // and in a frame header the sample precision follows at at + 4.
        if (data[at + 1] == 0xC0) {
            data[at + 1] = 0xC1; // extended sequential, which allows 12 bits
            data[at + 4] = 12;
            return data;
        }
        // The length counts its own two bytes but not the marker: a JFIF segment of length 16 at 2
        // leads on to 20.
        at += 2 + ((size_t(data[at + 2]) << 8) | data[at + 3]);
    }
    return {};
}

Pixels DecodeJpeg(const Bytes& data) {
    jpeg_decompress_struct decompressor{};
    jpeg_error_mgr errors{};
    decompressor.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&decompressor);
    jpeg_mem_src(&decompressor, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&decompressor, TRUE);
    // Reading the header picks a default output colour space, so this must come after it, and
    // before decompression starts.
    decompressor.out_color_space = JCS_RGB;
    jpeg_start_decompress(&decompressor);
    Pixels pixels{static_cast<int>(decompressor.output_width),
                  static_cast<int>(decompressor.output_height),
                  3,
                  {}};
    // The output size is known only once decompression has started.
    pixels.samples.resize(static_cast<size_t>(pixels.width) * pixels.height * 3);
    while (decompressor.output_scanline < decompressor.output_height) {
        JSAMPROW row = pixels.samples.data() +
                       static_cast<size_t>(decompressor.output_scanline) * pixels.width * 3;
        jpeg_read_scanlines(&decompressor, &row, 1);
    }
    jpeg_finish_decompress(&decompressor);
    jpeg_destroy_decompress(&decompressor);
    return pixels;
}

Bytes MakeCmykJpeg(int width, int height, const uint8_t cmyk[4], JpegInk ink) {
    JpegWriter writer;
    writer.cinfo.image_width = static_cast<JDIMENSION>(width);
    writer.cinfo.image_height = static_cast<JDIMENSION>(height);
    writer.cinfo.input_components = 4;
    writer.cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&writer.cinfo);
    jpeg_set_quality(&writer.cinfo, 100, TRUE);
    jpeg_set_colorspace(&writer.cinfo, ink == JpegInk::Ycck ? JCS_YCCK : JCS_CMYK);
    // Set after jpeg_set_colorspace, which turns the marker on by itself for both of these colour
    // spaces.
    writer.cinfo.write_Adobe_marker = ink != JpegInk::CmykPlain;
    Bytes samples(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < samples.size(); ++i) {
        const uint8_t value = cmyk[i % 4];
        // Files with the Adobe marker hold their inks inverted by convention: an ink of 40 is
        // passed on as 215, but stays 40 in the plain form.
        samples[i] = ink == JpegInk::CmykPlain ? value : static_cast<JSAMPLE>(255 - value);
    }
    return writer.Write(samples);
}

// Makes a progressive JPEG with a scan for each coefficient of each component, in two passes: 1 +
// 189 + 1 + 189 = 380 scans.
Bytes MakeManyScanJpeg(int width, int height) {
    JpegWriter writer;
    writer.cinfo.image_width = static_cast<JDIMENSION>(width);
    writer.cinfo.image_height = static_cast<JDIMENSION>(height);
    writer.cinfo.input_components = 3;
    writer.cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&writer.cinfo);
    std::vector<jpeg_scan_info> scans;
    // Ss and Se stay 0, which makes this a scan of the DC coefficients; unlike the AC ones, these
    // may share one scan among the components.
    const auto dc = [&](int ah, int al) {
        jpeg_scan_info s{};
        s.comps_in_scan = 3;
        s.component_index[0] = 0;
        s.component_index[1] = 1;
        s.component_index[2] = 2;
        s.Ah = ah;
        s.Al = al;
        scans.push_back(s);
    };
    const auto ac = [&](int ah, int al) {
        // Progressive AC scans may hold one component only, hence 3 * 63 = 189 scans a call.
        for (int c = 0; c < 3; ++c) {
            for (int k = 1; k < 64; ++k) {
                jpeg_scan_info s{};
                s.comps_in_scan = 1;
                s.component_index[0] = c;
                s.Ss = k;
                s.Se = k;
                s.Ah = ah;
                s.Al = al;
                scans.push_back(s);
            }
        }
    };
    // The first pass leaves out the lowest bit (Al = 1); the second, with Ah = 1 and Al = 0,
    // supplies it. A refinement must follow the scan it refines.
    dc(0, 1);
    ac(0, 1);
    dc(1, 0);
    ac(1, 0);
    // libjpeg gets a pointer, not a copy, so the vector must be complete by now and outlive Write.
    // jpeg_set_defaults clears the script, so it is set after that.
    writer.cinfo.scan_info = scans.data();
    writer.cinfo.num_scans = static_cast<int>(scans.size());
    Bytes samples(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < samples.size(); ++i) {
        // A repeating ramp in steps of 7, wrapping at 256, so that the blocks are not flat.
        samples[i] = static_cast<JSAMPLE>((i * 7) & 0xFF);
    }
    return writer.Write(samples);
}

} // namespace testsupport
