// Feeds arbitrary bytes to the re-encoder that turns a JPEG file into a page's
// JPEG data with its rows going from the decoder straight to the encoder. What
// it gives must be a whole JPEG of the header's size, and the same bytes, or
// the same failure, as decoding the image whole and encoding it again.

#include "FuzzInputFile.h"
#include "imaging/ImagePreparation.h"

#include "imaging/ImageStructureCheck.h"
#include "imaging/ImagingStatus.h"
#include "imaging/JpegDecoder.h"

#include <QBuffer>
#include <QByteArray>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace imaging;

// The whole-image way holds the image, so it is compared only up to this
// size: a run stays fast, and a file that claims more pixels than it holds
// is refused by both ways at the first row it lacks.
constexpr long long kComparedPixels = 4'000'000;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "jpeg_reencode_fuzzer: %s\n", what);
    std::abort();
}

void CheckEncoded(const std::vector<uint8_t>& jpeg, const ImageBitmap& source) {
    if (!IsCompleteJpeg(jpeg.data(), jpeg.size())) {
        Fail("the re-encoded data is no whole JPEG");
    }
    QByteArray bytes(reinterpret_cast<const char*>(jpeg.data()), qsizetype(jpeg.size()));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    JpegHeader header;
    if (ReadJpegHeader(device, header) != IMAGING_OK || header.width != source.width() ||
        header.height != source.height() || header.pixelFormat != PixelFormat::Rgb24 ||
        !header.storable || header.orientation != 1) {
        Fail("the re-encoded data is not an RGB JPEG of the header's size");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EnsureFuzzApplication("jpeg_reencode_fuzzer");

    const FuzzInputFile input(data, size);
    if (!input.written()) {
        return 0;
    }
    const std::string& path = input.path();

    ImageBitmap bitmap;
    if (LoadImageFile(path, bitmap) == IMAGING_OK && bitmap.isJpeg()) {
        const int quality = 1 + static_cast<int>(size % 100);
        std::vector<uint8_t> rowByRow;
        const int status = ReencodeJpegFile(bitmap, quality, rowByRow);
        const bool tooLarge =
            bitmap.width() > IMAGING_JPEG_MAX_SIDE || bitmap.height() > IMAGING_JPEG_MAX_SIDE;
        if (tooLarge != (status == IMAGING_INVALID_PARAMETER)) {
            Fail("a JPEG's side decides the refusal, nothing else");
        }
        if (status == IMAGING_OK) {
            CheckEncoded(rowByRow, bitmap);
        } else if (status != IMAGING_INVALID_PARAMETER && status != IMAGING_OUT_OF_MEMORY &&
                   status != IMAGING_PLATFORM_ERROR) {
            Fail("a status other than 0, 2, 3 and 7");
        } else if (!rowByRow.empty()) {
            Fail("a failure left data behind");
        }
        if (!tooLarge &&
            static_cast<long long>(bitmap.width()) * bitmap.height() <= kComparedPixels) {
            std::vector<uint8_t> whole;
            int wholeStatus = RedrawImage24(bitmap);
            if (wholeStatus == IMAGING_OK) {
                wholeStatus = EncodeJpeg(bitmap, quality, whole);
            }
            if (wholeStatus != status || whole != rowByRow) {
                Fail("row by row and whole, the re-encoding differs");
            }
        }
    }
    return 0;
}
