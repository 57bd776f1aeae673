// Feeds arbitrary bytes to the probe that duzere-cli (and a drop without
// previews) runs on each file: the header read, the structure checks of BMP,
// GIF and TIFF, and the walk over a JPEG's or a PNG's structure, never the
// pixels. Besides "no crash": a usable file has a size, an orientation from 1
// to 8 and its sniffed format; the header reads the same from the file and
// from memory; a JPEG is usable exactly when its bytes hold a whole JPEG; the
// probe meets no status that the program reports as its own fault; and a
// structure check leaves its device where it was.

#include "FuzzInputFile.h"
#include "filelist/AddingFiles.h"

#include "imaging/ExifOrientation.h"
#include "imaging/ImageFileReader.h"
#include "imaging/ImagePreparation.h"
#include "imaging/ImageSignature.h"
#include "imaging/ImageStructureCheck.h"
#include "imaging/ImagingStatus.h"

#include <QBuffer>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

using imaging::ImageFormat;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "image_header_fuzzer: %s\n", what);
    std::abort();
}

bool SameHeader(const imaging::ImageHeader& a, const imaging::ImageHeader& b) {
    return a.format == b.format && a.width == b.width && a.height == b.height &&
           a.pixelFormat == b.pixelFormat && a.orientation == b.orientation &&
           a.jpegStorable == b.jpegStorable && a.jpegInvertedInks == b.jpegInvertedInks;
}

void CheckHeaderFromMemory(const uint8_t* data, size_t size, const imaging::ImageBitmap& bitmap,
                           int fileStatus) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    imaging::ImageHeader header;
    const int status = imaging::ReadImageHeader(device, header);
    if (status != fileStatus) {
        Fail("the header reads differently from the file and from memory");
    }
    if (status != imaging::IMAGING_OK) {
        return;
    }
    imaging::ImageHeader fromFile{bitmap.format(), bitmap.width(), bitmap.height(),
                                  bitmap.pixelFormat()};
    fromFile.orientation = bitmap.orientation();
    // A JPEG's header always has a pixel format the bitmap can store.
    fromFile.jpegStorable = bitmap.isJpegStorable();
    fromFile.jpegInvertedInks = bitmap.hasInvertedInks();
    if (!SameHeader(header, fromFile)) {
        Fail("the header reads differently from the file and from memory");
    }
}

// Each structure check on whatever bytes, from the middle of the device.
void CheckStructures(const uint8_t* data, size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    const qint64 start = qint64(size / 2);
    for (ImageFormat format : {ImageFormat::Bmp, ImageFormat::Gif, ImageFormat::Tiff}) {
        device.seek(start);
        const int status = imaging::CheckImageStructure(device, format);
        if (status != imaging::IMAGING_OK && status != imaging::IMAGING_UNKNOWN_FORMAT) {
            Fail("a structure check gave a status other than 0 and 13");
        }
        if (device.pos() != start) {
            Fail("a structure check moved its device");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EnsureFuzzApplication("image_header_fuzzer");

    const FuzzInputFile input(data, size);
    if (!input.written()) {
        return 0;
    }
    const std::string& path = input.path();

    imaging::ImageBitmap bitmap;
    const int status = imaging::LoadImageFile(path, bitmap);
    if (status == imaging::IMAGING_OK) {
        const ImageFormat sniffed =
            imaging::SniffImageFormat(reinterpret_cast<const char*>(data), size);
        if (bitmap.format() != sniffed || bitmap.width() < 1 || bitmap.height() < 1 ||
            bitmap.orientation() < 1 || bitmap.orientation() > 8 || bitmap.isDecoded()) {
            Fail("a header read gave a bitmap without a format, a size or an orientation");
        }
    } else if (status != imaging::IMAGING_UNKNOWN_FORMAT &&
               status != imaging::IMAGING_OUT_OF_MEMORY) {
        Fail("a header read gave a status other than 0, 3 and 13");
    } else if (!bitmap.isNull()) {
        Fail("a failed header read left a bitmap");
    }
    CheckHeaderFromMemory(data, size, bitmap, status);
    CheckStructures(data, size);

    FileItem item;
    item.path = QString::fromStdString(path);
    const bool applyOrientation = size % 2 == 1;
    const ProbeResult probe = ProbeFile(item, 250, applyOrientation, false);
    if (probe.site != 0) {
        Fail("the probe met a status that the program reports as its own fault");
    }
    if (probe.usable == 1) {
        const bool sideways = applyOrientation && imaging::IsSideways(bitmap.orientation());
        const int64_t width = sideways ? bitmap.height() : bitmap.width();
        const int64_t height = sideways ? bitmap.width() : bitmap.height();
        if (status != imaging::IMAGING_OK || probe.item.width != width ||
            probe.item.height != height || !probe.item.preview.isNull()) {
            Fail("a usable file's probe does not match its header");
        }
        const imaging::ImageHeader& kept = probe.item.checked.header;
        if (!probe.item.checked.identity.known() || kept.format != bitmap.format() ||
            kept.width != bitmap.width() || kept.height != bitmap.height() ||
            kept.orientation != bitmap.orientation() ||
            probe.item.checked.structure != imaging::StructureVerdict::Whole) {
            Fail("what a usable file's item keeps is not what its header and structure say");
        }
    }
    if (status == imaging::IMAGING_OK && bitmap.isJpeg() && !bitmap.exceedsPixelLimit() &&
        (probe.usable == 1) != imaging::IsCompleteJpeg(data, size)) {
        Fail("the probe and the JPEG walk in memory disagree");
    }
    return 0;
}
