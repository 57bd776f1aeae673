// Feeds arbitrary bytes to the EXIF orientation reader as the payload of a
// JPEG's APP1 segment, which decides how a photo is turned on its page. The
// answer is always an orientation from 1 to 8, read alone or as TIFF data, and
// the JPEG header reader reports the same one for a JPEG that carries the
// payload, so that what the list shows and what the page does agree.

#include "imaging/ExifOrientation.h"

#include "imaging/JpegDecoder.h"
#include "imaging/JpegEncoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "exif_orientation_fuzzer: %s\n", what);
    std::abort();
}

bool IsOrientation(int value) {
    return value >= 1 && value <= 8;
}

// A small JPEG of our own encoder, whose first segment is its APP0.
const std::vector<uint8_t>& CarrierJpeg() {
    static const std::vector<uint8_t> jpeg = [] {
        QImage image(16, 8, QImage::Format_RGB888);
        image.fill(Qt::darkCyan);
        std::vector<uint8_t> out;
        if (imaging::EncodeJpegImage(image, 75, out) != 0 || out.size() < 6 || out[2] != 0xFF ||
            out[3] != 0xE0) {
            Fail("no carrier JPEG");
        }
        return out;
    }();
    return jpeg;
}

// The carrier with the payload as an APP1 segment after its APP0.
QByteArray WithApp1(const uint8_t* payload, size_t size) {
    const std::vector<uint8_t>& jpeg = CarrierJpeg();
    const size_t afterApp0 = 4 + (size_t(jpeg[4]) << 8 | jpeg[5]);
    const size_t length = size + 2;
    QByteArray out(reinterpret_cast<const char*>(jpeg.data()), qsizetype(afterApp0));
    out += char(0xFF);
    out += char(0xE1);
    out += char(length >> 8);
    out += char(length & 0xFF);
    out.append(reinterpret_cast<const char*>(payload), qsizetype(size));
    out.append(reinterpret_cast<const char*>(jpeg.data() + afterApp0),
               qsizetype(jpeg.size() - afterApp0));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int orientation = imaging::ExifOrientation(data, size);
    if (!IsOrientation(orientation) || !IsOrientation(imaging::TiffOrientation(data, size))) {
        Fail("an orientation outside 1 to 8");
    }
    // The segment's length counts itself in 16 bits.
    if (size > 0xFFFF - 2) {
        return 0;
    }
    QByteArray jpeg = WithApp1(data, size);
    QBuffer device(&jpeg);
    device.open(QIODevice::ReadOnly);
    imaging::JpegHeader header;
    if (imaging::ReadJpegHeader(device, header) != 0) {
        Fail("the carrier JPEG with the segment is refused");
    }
    if (header.orientation != orientation) {
        Fail("the JPEG header reader and the EXIF reader disagree");
    }
    return 0;
}
