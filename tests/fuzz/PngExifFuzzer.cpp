// Feeds arbitrary bytes as the payload of a PNG's eXIf chunk, which decides
// how the picture is turned on its page. The PNG's header read reports the
// orientation that the EXIF reader finds in the payload (as much of it as is
// read), and the PNG stays a readable image whatever the payload holds.

#include "imaging/ExifOrientation.h"
#include "imaging/FileOrientation.h"
#include "imaging/ImageFileReader.h"
#include "pdfwriter/ImageFileStructure.h"

#include <QBuffer>
#include <QByteArray>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "png_exif_fuzzer: %s\n", what);
    std::abort();
}

QByteArray BigEndian32(uint32_t value) {
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    return QByteArray(bytes, 4);
}

QByteArray Chunk(const char* type, const QByteArray& data) {
    const QByteArray typeAndData = QByteArray(type, 4) + data;
    const uint32_t crc = imagefile::PngCrc32(
        reinterpret_cast<const uint8_t*>(typeAndData.constData()), size_t(typeAndData.size()));
    return BigEndian32(uint32_t(data.size())) + typeAndData + BigEndian32(crc);
}

// A 1 x 1 grey PNG with the payload as its eXIf chunk before its data.
QByteArray CarrierPng(const QByteArray& payload) {
    static const char header[13] = {0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0, 0};
    // zlib data of one row: its filter byte and one grey sample.
    static const char pixels[10] = {0x78, char(0x9c), 0x63, 0x60, 0, 0, 0, 2, 0, 1};
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", QByteArray(header, 13)) +
           Chunk("eXIf", payload) + Chunk("IDAT", QByteArray(pixels, 10)) +
           Chunk("IEND", QByteArray());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray payload(reinterpret_cast<const char*>(data), qsizetype(size));
    QByteArray png = CarrierPng(payload);
    QBuffer device(&png);
    device.open(QIODevice::ReadOnly);
    imaging::ImageHeader header;
    if (imaging::ReadImageHeader(device, header) != 0 ||
        header.format != imaging::ImageFormat::Png || header.width != 1 || header.height != 1) {
        Fail("the carrier PNG with the chunk is refused");
    }
    const size_t read = std::min<size_t>(size, size_t(imaging::kMostExifBytes));
    if (header.orientation != imaging::TiffOrientation(data, read)) {
        Fail("the PNG header reader and the EXIF reader disagree");
    }
    return 0;
}
