// Feeds arbitrary bytes to the image loader as a dropped file would reach it:
// load, probe for a preview, and normalise to 24-bit RGB. Any crash, hang or
// sanitizer report is a fault; every status is an acceptable answer.

#include "FuzzInputFile.h"
#include "imaging/ImagePreparation.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EnsureFuzzApplication("image_file_fuzzer");

    const FuzzInputFile input(data, size);
    if (!input.written()) {
        return 0;
    }
    const std::string& path = input.path();

    imaging::ImageBitmap bitmap;
    if (imaging::LoadImageFile(path, bitmap) == imaging::IMAGING_OK) {
        QImage preview;
        imaging::DrawImage24(bitmap, preview, 250);
        if (imaging::RedrawImage24(bitmap) == imaging::IMAGING_OK) {
            std::vector<uint8_t> encoded;
            imaging::EncodePng(bitmap, 24, encoded);
        }
    }
    return 0;
}
