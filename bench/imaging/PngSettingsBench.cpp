// Prints the time and the bytes of the PNG encoder at several compression
// settings over the images of a lossless build: each file decoded and its
// transparency kept as the build keeps it (the colours and, beside them, the
// alpha of a soft mask), then every image encoded on one thread.
// Usage: png_settings_bench [--runs N] [--try LEVEL,GOOD,LAZY,NICE,CHAIN[,STRATEGY]]... FILE...
// where each --try replaces the built-in list of settings by those given (a
// CHAIN of 0 takes the level's own search).

#include "imaging/ImagePreparation.h"
#include "imaging/PixelConversion.h"
#include "imaging/PngEncoder.h"
#include "imaging/Transparency.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace imaging;

namespace {

struct Setting {
    std::string name;
    PngSettings settings;
};

PngSettings WithLevel(int level, DeflateSearch search = {}) {
    PngSettings s;
    s.zlibLevel = level;
    s.search = search;
    return s;
}

PngSettings WithChain(int chain) {
    PngSettings s;
    s.search.maxChain = chain;
    return s;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 1;
    std::vector<Setting> tried;
    std::vector<QImage> images;
    double megapixels = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
            continue;
        }
        if (std::strcmp(argv[i], "--try") == 0 && i + 1 < argc) {
            PngSettings s;
            int strategy = s.strategy;
            const int read = std::sscanf(argv[++i], "%d,%d,%d,%d,%d,%d", &s.zlibLevel,
                                         &s.search.goodLength, &s.search.lazyMatch,
                                         &s.search.niceLength, &s.search.maxChain, &strategy);
            if (read < 5) {
                std::fprintf(stderr, "--try takes LEVEL,GOOD,LAZY,NICE,CHAIN[,STRATEGY]\n");
                return 2;
            }
            s.strategy = strategy;
            tried.push_back({argv[i], s});
            continue;
        }
        ImageBitmap bitmap;
        QImage alpha;
        if (LoadImageFile(argv[i], bitmap) != IMAGING_OK ||
            RedrawImageOnPaper(bitmap, TRANSPARENCY_KEPT, alpha) != IMAGING_OK) {
            std::fprintf(stderr, "cannot load %s\n", argv[i]);
            return 1;
        }
        const QImage rgb = Rgb24Copy(bitmap.image());
        megapixels += rgb.width() * double(rgb.height()) / 1e6;
        images.push_back(rgb);
        if (!alpha.isNull()) {
            images.push_back(alpha);
        }
    }
    if (images.empty()) {
        std::fprintf(stderr, "usage: png_settings_bench [--runs N] FILE...\n");
        return 2;
    }
    std::printf("%zu images (colours and soft masks), %.1f megapixels, best of %d runs\n",
                images.size(), megapixels, runs);

    const PngSettings defaults;
    std::vector<Setting> settings = {
        {"defaults (level 6, chain 64)", defaults},
        {"level 6, chain 32", WithChain(32)},
        {"level 6, chain 16", WithChain(16)},
        {"level 6, chain 8", WithChain(8)},
        {"level 6, its own search", WithLevel(6)},
        {"level 5", WithLevel(5)},
        {"level 4", WithLevel(4)},
        {"level 3", WithLevel(3)},
        {"level 2", WithLevel(2)},
        {"level 1", WithLevel(1)},
    };
    if (!tried.empty()) {
        settings = tried;
    }
    for (const Setting& setting : settings) {
        double best = 1e30;
        size_t bytes = 0;
        for (int run = 0; run < runs; ++run) {
            bytes = 0;
            const auto start = std::chrono::steady_clock::now();
            for (const QImage& image : images) {
                std::vector<uint8_t> png;
                if (EncodePngImage(image, png, setting.settings) != IMAGING_OK) {
                    std::fprintf(stderr, "encoding failed\n");
                    return 1;
                }
                bytes += png.size();
            }
            best = std::min(
                best,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        std::printf("  %-32s %7.2f s %7.1f MP/s %11zu bytes\n", setting.name.c_str(), best,
                    megapixels / best, bytes);
    }
    return 0;
}
