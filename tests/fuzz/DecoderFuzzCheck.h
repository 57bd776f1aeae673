#pragma once

// What every reader of a decoded format must hold on arbitrary bytes, besides
// "no crash": every status is 0, 3 or 13; pixels decode only for a header that
// was read and at its size, with the header's alpha; and each read leaves its
// device where it was. A broken rule aborts, naming the fuzzer.

#include "imaging/ImageFileReader.h"
#include "imaging/ImagingStatus.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace fuzzcheck {

struct DecoderCalls {
    int (*readHeader)(QIODevice&, imaging::ImageHeader&);
    int (*decode)(QIODevice&, QImage&);
    std::vector<uint8_t> (*readProfile)(QIODevice&);
};

inline int CheckDecoder(const char* fuzzer, const DecoderCalls& calls, const uint8_t* data,
                        size_t size) {
    const auto fail = [fuzzer](const char* what) {
        std::fprintf(stderr, "%s: %s\n", fuzzer, what);
        std::abort();
    };
    const auto known = [](int status) {
        return status == imaging::IMAGING_OK || status == imaging::IMAGING_OUT_OF_MEMORY ||
               status == imaging::IMAGING_UNKNOWN_FORMAT;
    };
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);

    imaging::ImageHeader header;
    const int headerStatus = calls.readHeader(device, header);
    if (!known(headerStatus) || device.pos() != 0) {
        fail("the header read gave another status or moved its device");
    }
    QImage image;
    const int decodeStatus = calls.decode(device, image);
    if (!known(decodeStatus) || device.pos() != 0) {
        fail("the decode gave another status or moved its device");
    }
    if (decodeStatus == imaging::IMAGING_OK &&
        (headerStatus != imaging::IMAGING_OK || image.width() != header.width ||
         image.height() != header.height)) {
        fail("pixels decoded that the header does not describe");
    }
    if (decodeStatus == imaging::IMAGING_OK &&
        image.hasAlphaChannel() != (header.pixelFormat == imaging::PixelFormat::Argb32)) {
        fail("the alpha of the pixels is not the header's");
    }
    calls.readProfile(device);
    if (device.pos() != 0) {
        fail("the profile read moved its device");
    }
    return 0;
}

} // namespace fuzzcheck
