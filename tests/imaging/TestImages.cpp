/*
 * Builds small JPEG, PNG and TIFF files in memory for tests, and has helpers to load, store and
 * compare files and pixels. Both JPEG makers set up an Encoder's cinfo, then call write() and then
 * bytes(), in that order. The PNG and TIFF makers put their bytes together by hand and do not
 * check that header and data agree, so a caller can describe an image that the data do not hold.
 * File errors are thrown as std::runtime_error.
 */
#include "TestImages.h"

#include <QFile>
#include <QtEndian>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <stdexcept>
#include <zlib.h>

namespace imaging::test {

std::string fixture(const char* name) {
    return std::string(IMAGING_TEST_DATA) + "/" + name;
}

// A file that cannot be opened throws, so a missing fixture is not mistaken for an empty one.
QByteArray readFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + path);
    }
    return file.readAll();
}

// The QFile closes on return, so the bytes are on disk before the caller opens the path. A short
// write throws as well as a failed open.
std::string writeFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
    const QString path = dir.filePath(QString::fromUtf8(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write test file");
    }
    return path.toStdString();
}

QRgb pixelAt(const QImage& image, int x, int y) {
    // constScanLine() allows for the padding at the end of each row; x and y are not checked
    // against the image's size.
    const uchar* p = image.constScanLine(y) + 3 * x;
    return qRgb(p[0], p[1], p[2]);
}

// Alpha is left out. For example (10, 20, 30) and (13, 20, 25) differ by 3, 0 and 5, which gives
// 5.
int colourDistance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

namespace {

// Owns one libjpeg compression and its output buffer. cinfo keeps the addresses of err, data and
// size, so an Encoder must stay where it was built and not be copied.
struct Encoder {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    unsigned char* data = nullptr;
    unsigned long size = 0;

    Encoder() {
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_compress(&cinfo);
        // libjpeg allocates the buffer and grows it as needed, but leaves freeing it to the
        // caller; hence the free() in the destructor.
        jpeg_mem_dest(&cinfo, &data, &size);
    }
    ~Encoder() {
        jpeg_destroy_compress(&cinfo);
        std::free(data);
    }
    // Call once, after all settings in cinfo are made. pixels must hold width * height *
    // components samples, in rows without padding.
    void write(const std::vector<JSAMPLE>& pixels, int components) {
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height) {
            // jpeg_write_scanlines() advances next_scanline, which both ends the loop and picks
            // the row: at width 10 with 3 components, row 2 starts at sample 60.
            JSAMPROW row = const_cast<JSAMPROW>(pixels.data()) +
                           cinfo.next_scanline * cinfo.image_width * components;
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
    }
    // Valid only after write(), because finishing the compression stores the final pointer and
    // length. The result is a deep copy, so it outlives the Encoder.
    QByteArray bytes() const {
        return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    }
};

} // namespace

QByteArray makeCmykJpeg(int width, int height, const uint8_t cmyk[4], JpegInk ink) {
    Encoder e;
    e.cinfo.image_width = width;
    e.cinfo.image_height = height;
    e.cinfo.input_components = 4;
    e.cinfo.in_color_space = JCS_CMYK;
    // The defaults are derived from in_color_space, so that must be set first.
    jpeg_set_defaults(&e.cinfo);
    jpeg_set_quality(&e.cinfo, 100, TRUE);
    jpeg_set_colorspace(&e.cinfo, ink == JpegInk::Ycck ? JCS_YCCK : JCS_CMYK);
    // jpeg_set_colorspace() sets this flag itself, so the choice has to come after it.
    e.cinfo.write_Adobe_marker = ink != JpegInk::CmykPlain;
    std::vector<JSAMPLE> pixels(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const uint8_t value = cmyk[i % 4];
        // Adobe's convention stores ink inverted: full ink, 255, goes in as 0. Plain data go in
        // unchanged.
        pixels[i] = ink == JpegInk::CmykPlain ? value : static_cast<JSAMPLE>(255 - value);
    }
    e.write(pixels, 4);
    return e.bytes();
}

QByteArray makeManyScanJpeg(int width, int height) {
    Encoder e;
    e.cinfo.image_width = width;
    e.cinfo.image_height = height;
    e.cinfo.input_components = 3;
    e.cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&e.cinfo);
    std::vector<jpeg_scan_info> scans;
    // Ah and Al are the bit positions of successive approximation: (0, 1) sends the values without
    // their lowest bit, (1, 0) then adds that bit. Ss and Se stay 0, which selects the DC
    // coefficient alone.
    auto dc = [&](int ah, int al) {
        jpeg_scan_info s{};
        s.comps_in_scan = 3;
        s.component_index[0] = 0;
        s.component_index[1] = 1;
        s.component_index[2] = 2;
        s.Ah = ah;
        s.Al = al;
        scans.push_back(s);
    };
    // A progressive AC scan may hold just one component, so each of the 63 coefficients needs a
    // scan for each component: 189 scans a call.
    auto ac = [&](int ah, int al) {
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
    dc(0, 1);
    ac(0, 1);
    dc(1, 0);
    ac(1, 0);
    // cinfo keeps only a pointer to the script, so the vector must be complete here and live until
    // write() returns.
    e.cinfo.scan_info = scans.data();
    e.cinfo.num_scans = static_cast<int>(scans.size());
    std::vector<JSAMPLE> pixels(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<JSAMPLE>((i * 7) & 0xFF);
    }
    e.write(pixels, 3);
    return e.bytes();
}

namespace {

// The length counts the data alone, while the CRC covers type and data but not the length. An
// empty chunk thus takes 12 bytes.
void appendChunk(QByteArray& png, const std::string& type, const QByteArray& data) {
    auto be32 = [&](uint32_t v) {
        png.append(static_cast<char>(v >> 24));
        png.append(static_cast<char>(v >> 16));
        png.append(static_cast<char>(v >> 8));
        png.append(static_cast<char>(v));
    };
    be32(static_cast<uint32_t>(data.size()));
    QByteArray body = QByteArray::fromStdString(type) + data;
    png.append(body);
    be32(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.constData()),
                                     static_cast<uInt>(body.size()))));
}

} // namespace

QByteArray makePng(uint32_t width, uint32_t height, int bitDepth, int colourType,
                   const std::vector<std::pair<std::string, QByteArray>>& chunks) {
    // The explicit length keeps the signature at its eight bytes.
    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    QByteArray ihdr;
    for (uint32_t v : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            ihdr.append(static_cast<char>(v >> shift));
        }
    }
    ihdr.append(static_cast<char>(bitDepth));
    ihdr.append(static_cast<char>(colourType));
    // Compression, filter and interlace method, all 0; they bring IHDR to its 13 bytes.
    ihdr.append(3, '\0');
    appendChunk(png, "IHDR", ihdr);
    for (const auto& [type, data] : chunks) {
        appendChunk(png, type, data);
    }
    appendChunk(png, "IEND", QByteArray());
    return png;
}

// pixel() gives a QRgb whatever the storage format, so images of different formats can match;
// alpha counts too.
bool samePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                return false;
            }
        }
    }
    return true;
}

QByteArray le16(uint16_t v) {
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray le32(uint32_t v) {
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray makeTiff(uint32_t width, uint32_t height, uint32_t nextDirectory) {
    // The directory takes 2 + 9 * 12 + 4 = 114 bytes from offset 8, so the strip starts at 122.
    // entries must match the number of entry() calls below.
    const uint32_t entries = 9, directory = 8, data = directory + 2 + entries * 12 + 4;
    QByteArray tiff = QByteArray("II*\0", 4) + le32(directory) + le16(entries);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
        // Each entry is 12 bytes with a count of 1. A type 3 value fills the first two bytes of
        // the value field and is padded to four.
        tiff += le16(tag) + le16(type) + le32(1) +
                (type == 3 ? le16(uint16_t(value)) + le16(0) : le32(value));
    };
    entry(256, 4, width);
    entry(257, 4, height);
    entry(258, 3, 8);
    entry(259, 3, 1);
    entry(262, 3, 1);
    entry(273, 4, data);
    entry(277, 3, 1);
    entry(278, 4, height);
    entry(279, 4, width * height);
    tiff += le32(nextDirectory);
    // A claimed giant gets a token strip: its header is what is tested.
    const qsizetype pixels = qsizetype(width) * height;
    tiff += QByteArray(pixels <= 65536 ? pixels : 16, '\x80');
    return tiff;
}

QByteArray deflate(const QByteArray& data, int level) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    QByteArray out(static_cast<qsizetype>(size), '\0');
    // size goes in as the room available, the worst case from compressBound(), and comes back as
    // the bytes used, to which out is then cut.
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(data.constData()), static_cast<uLong>(data.size()),
              level);
    out.resize(static_cast<qsizetype>(size));
    return out;
}

} // namespace imaging::test
