// Feeds arbitrary bytes to the HEIC, HEIF and AVIF reader: the header, the
// primary image's pixels and its colour profile. Besides "no crash": every
// status is 0, 3 or 13; pixels decode only for a header that was read and at
// its size; and each read leaves its device where it was.

#include "imaging/HeifReader.h"
#include "imaging/ImagingStatus.h"

#include <QBuffer>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "heif_reader_fuzzer: %s\n", what);
    std::abort();
}

bool KnownStatus(int status) {
    return status == imaging::IMAGING_OK || status == imaging::IMAGING_OUT_OF_MEMORY ||
           status == imaging::IMAGING_UNKNOWN_FORMAT;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);

    imaging::ImageHeader header;
    const int headerStatus = imaging::ReadHeifHeader(device, header);
    if (!KnownStatus(headerStatus) || device.pos() != 0) {
        Fail("the header read gave another status or moved its device");
    }
    QImage image;
    const int decodeStatus = imaging::DecodeHeif(device, image);
    if (!KnownStatus(decodeStatus) || device.pos() != 0) {
        Fail("the decode gave another status or moved its device");
    }
    if (decodeStatus == imaging::IMAGING_OK &&
        (headerStatus != imaging::IMAGING_OK || image.width() != header.width ||
         image.height() != header.height)) {
        Fail("pixels decoded that the header does not describe");
    }
    if (decodeStatus == imaging::IMAGING_OK &&
        image.hasAlphaChannel() != (header.pixelFormat == imaging::PixelFormat::Argb32)) {
        Fail("the alpha of the pixels is not the header's");
    }
    imaging::ReadHeifColourProfile(device);
    if (device.pos() != 0) {
        Fail("the profile read moved its device");
    }
    return 0;
}
