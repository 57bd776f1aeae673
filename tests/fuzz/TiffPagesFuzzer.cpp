// Feeds arbitrary bytes as a TIFF file to the walk over its pages and to the
// header and pixel reads of each page, which decide how many pages a file
// gives and what is on them. The walk stays within its bound and leaves the
// file where it was, every page it counts can be reached, the page past the
// last is refused, and a page's header and pixels agree.

#include "imaging/ImageFileReader.h"
#include "imaging/ImagingStatus.h"
#include "imaging/TiffPages.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "tiff_pages_fuzzer: %s\n", what);
    std::abort();
}

// The pages read in full: the walk to a page is what grows with the count.
constexpr int kPagesRead = 8;
// Pixels decoded at most per page, so that a run stays quick.
constexpr long long kMostDecodedPixels = 1 << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    const imaging::TiffPages pages = imaging::CountTiffPages(device);
    if (pages.count < 0 || pages.count > imaging::kMostTiffPages || device.pos() != 0) {
        Fail("a count outside its bound, or the device moved");
    }
    for (int page = 1; page < std::min(pages.count, kPagesRead); ++page) {
        if (!imaging::OpenTiffPage(device, page)) {
            Fail("a counted page cannot be reached");
        }
    }
    imaging::ImageHeader header;
    if (pages.count > 0 && imaging::ReadImageHeader(device, header, pages.count) == 0 &&
        header.format == imaging::ImageFormat::Tiff) {
        Fail("a page past the last is read");
    }
    for (int page = 0; page < std::min(std::max(pages.count, 1), kPagesRead); ++page) {
        device.seek(0);
        header = {};
        if (imaging::ReadImageHeader(device, header, page) != 0) {
            continue;
        }
        if (header.format == imaging::ImageFormat::Tiff &&
            (header.page != page ||
             header.pageCount != (page == 0 ? std::max(pages.count, 1) : page + 1))) {
            Fail("the header is of another page or count");
        }
        if (header.orientation < 1 || header.orientation > 8) {
            Fail("an orientation outside 1 to 8");
        }
        if (static_cast<long long>(header.width) * header.height > kMostDecodedPixels) {
            continue;
        }
        device.seek(0);
        QImage image;
        if (imaging::DecodeImageFile(device, header.format, image, 0, 0, page) == 0 &&
            image.size() != QSize(header.width, header.height)) {
            Fail("the pixels are not of the header's size");
        }
    }
    return 0;
}
