// Feeds arbitrary bytes to the image loader as a dropped file would reach it:
// load, probe for a preview, and normalise to 24-bit RGB. Any crash, hang or
// sanitizer report is a fault; every status is an acceptable answer.

#include "imaging/ImagePreparation.h"

#include <QCoreApplication>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "image_file_fuzzer";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv); // the image plugins need one
    static const std::string path = "/dev/shm/duzere-fuzz-" + std::to_string(::getpid());

    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return 0;
    }
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    imaging::ImageBitmap bitmap;
    if (imaging::LoadImageFile(path, bitmap) == imaging::IMAGING_OK) {
        QImage preview;
        imaging::DrawImage24(bitmap, preview, 250);
        if (imaging::RedrawImage24(bitmap) == imaging::IMAGING_OK) {
            std::vector<uint8_t> encoded;
            imaging::EncodePng(bitmap, 24, encoded);
        }
    }
    // Not left behind when a run ends, the replay's included.
    std::remove(path.c_str());
    return 0;
}
