// Prints megapixels per second for decode + encode of a 12-megapixel photo
// (JPEG at quality 90, and PNG at several compression settings), for the
// preview decode, and for a plain libjpeg decode + encode as the reference.
// Single thread. Usage: imaging_bench [photo.jpg]; without an argument a
// synthetic 4000 x 3000 photo is made.

#include "imaging/ImagePreparation.h"
#include "imaging/JpegEncoder.h"
#include "imaging/PngEncoder.h"

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <jpeglib.h>
#include <vector>

using namespace imaging;

namespace {

// Gives the fastest of the runs, because other load on the machine can only make a run slower.
// With runs at 0 the start value of 1e9 comes back.
double seconds(const std::function<void()>& work, int runs) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// Smooth shapes, edges and grain: compresses roughly like a photograph.
QImage syntheticPhoto(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    // A fixed start value gives the same grain, and so the same photo, in every run.
    uint32_t seed = 1;
    for (int y = 0; y < height; ++y) {
        // The pointer is fetched anew for each row because QImage pads its rows to a multiple of
        // four bytes; within a row a pixel takes three.
        uchar* p = image.scanLine(y);
        for (int x = 0; x < width; ++x, p += 3) {
            seed = seed * 1664525u + 1013904223u;
            // The top five bits of the seed give 0 to 31, so the grain runs from -16 to 15.
            const int grain = int(seed >> 27) - 16;
            const double u = x / double(width), v = y / double(height);
            const double a = 0.5 + 0.5 * std::sin(9 * u + 4 * std::sin(7 * v));
            const double b = 0.5 + 0.5 * std::cos(13 * v - 3 * u);
            // Blocks of 150 x 110 pixels, with every fifth diagonal of them marked: x = 300, y =
            // 330 gives 2 + 3 = 5 and is marked, x = 150, y = 0 gives 1 and is not.
            const bool edge = ((x / 150) + (y / 110)) % 5 == 0;
            // Clamps before narrowing to a byte: a dark pixel with a grain of -16 would otherwise
            // wrap round to 240, a bright speck.
            auto clamp = [](double c) { return uchar(std::clamp(int(c), 0, 255)); };
            p[0] = clamp(200 * a + (edge ? 40 : 0) + grain);
            p[1] = clamp(160 * b + 30 * a + grain);
            p[2] = clamp(120 * (1 - a) * b + (edge ? 60 : 0) + grain);
        }
    }
    return image;
}

// What a command-line decode piped into an encode computes: libjpeg alone,
// default settings, full-size RGB in between.
std::size_t referenceRoundTrip(const std::vector<uint8_t>& jpeg, int quality) {
    jpeg_decompress_struct d;
    jpeg_error_mgr de;
    // The error manager has to be in place before the create call, which can already report
    // errors. The standard one ends the process on a fatal error, which is why no call below is
    // checked.
    d.err = jpeg_std_error(&de);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), jpeg.size());
    jpeg_read_header(&d, TRUE);
    // Reading the header sets a default output colour space, so the choice comes after it, and
    // before the start, which fixes it. The stride of three bytes a pixel relies on it.
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    const std::size_t stride = std::size_t(d.output_width) * 3;
    std::vector<JSAMPLE> pixels(stride * d.output_height);
    while (d.output_scanline < d.output_height) {
        // libjpeg moves output_scanline on as it delivers rows, so it serves as both loop
        // condition and row index; next_scanline does the same for the encoder below.
        JSAMPROW row = pixels.data() + stride * d.output_scanline;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_compress_struct c;
    jpeg_error_mgr ce;
    c.err = jpeg_std_error(&ce);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output itself and enlarges it as needed. The pointer and size are
    // final only after jpeg_finish_compress, and the buffer is the caller's to free.
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = d.output_width;
    c.image_height = d.output_height;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; they also reset the quality, so
    // that is set afterwards.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = pixels.data() + stride * c.next_scanline;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    jpeg_destroy_compress(&c);
    std::free(out);
    return size;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir dir;
    std::string path;
    if (argc > 1) {
        path = argv[1];
    } else {
        path = dir.filePath("photo.jpg").toStdString();
        std::vector<uint8_t> jpeg;
        EncodeJpegImage(syntheticPhoto(4000, 3000), 92, jpeg);
        QFile file(QString::fromStdString(path));
        file.open(QIODevice::WriteOnly);
        file.write(reinterpret_cast<const char*>(jpeg.data()), qint64(jpeg.size()));
    }
    ImageBitmap probe;
    // This load is not timed: it stops the program early on an unreadable photo and gives the
    // dimensions behind all the MP/s figures.
    if (LoadImageFile(path, probe) != IMAGING_OK) {
        std::fprintf(stderr, "cannot load %s\n", path.c_str());
        return 1;
    }
    const double mp = probe.width() * double(probe.height()) / 1e6;
    std::printf("photo: %s, %d x %d (%.1f MP)\n", path.c_str(), probe.width(), probe.height(), mp);
    const int runs = 3;

    std::vector<uint8_t> source;
    // The reference works from bytes already in memory, so its time holds no file reading, while
    // the timed steps below load from the path in each run.
    LoadFileToMemory(path, source);
    std::size_t referenceSize = 0;
    const double reference = seconds([&] { referenceSize = referenceRoundTrip(source, 90); }, runs);
    std::printf("libjpeg decode + encode q90 (reference): %7.1f MP/s  %8zu bytes\n", mp / reference,
                referenceSize);

    std::vector<uint8_t> buffer;
    const double jpeg = seconds(
        [&] {
            ImageBitmap bitmap;
            LoadImageFile(path, bitmap);
            RedrawImage24(bitmap);
            EncodeJpeg(bitmap, 90, buffer);
        },
        runs);
    // The percentage compares speeds, so the reference time is on top: 0.2 s against 0.1 s prints
    // 200 %.
    std::printf("LoadImageFile + RedrawImage24 + EncodeJpeg q90: %7.1f MP/s  %8zu bytes  (%.0f%% "
                "of reference)\n",
                mp / jpeg, buffer.size(), 100 * reference / jpeg);

    ImageBitmap decoded;
    LoadImageFile(path, decoded);
    RedrawImage24(decoded);
    // Decoded once outside the timing, so that the table below measures the PNG encoder alone, on
    // the same pixels for every row.
    const QImage rgb = decoded.image();
    // The same steps as the JPEG measurement without the encoding, so the difference between the
    // two times is roughly the encoder's share.
    const double decode = seconds(
        [&] {
            ImageBitmap bitmap;
            LoadImageFile(path, bitmap);
            RedrawImage24(bitmap);
        },
        runs);
    std::printf("decode alone: %7.1f MP/s\n", mp / decode);

    std::printf("\nPNG settings (encode of the decoded photo):\n");
    struct Setting {
        const char* name;
        PngSettings settings;
    };
    // The encoder's defaults with another level (and zlib's own search for
    // it) or one filter for every row.
    const auto variant = [](int level, int filter) {
        PngSettings s;
        // Only a level other than the default loses the tuned search, so the filter variants at
        // level 6 differ from the defaults in their filter alone.
        if (level != s.zlibLevel) {
            s.zlibLevel = level;
            s.search = {};
        }
        s.filter = filter;
        return s;
    };
    PngSettings levelSix = variant(6, -1);
    // variant() keeps the tuned search at the default level, so it is cleared by hand here.
    levelSix.search = {};
    const Setting settings[] = {
        {"defaults (level 6, tuned)", PngSettings()},
        {"level 6, its own search", levelSix},
        {"level 3", variant(3, -1)},
        {"level 9", variant(9, -1)},
        {"defaults, Sub only", variant(6, 1)},
        {"defaults, Up only", variant(6, 2)},
        {"defaults, Paeth only", variant(6, 4)},
        {"defaults, no filter", variant(6, 0)},
    };
    for (const Setting& s : settings) {
        std::vector<uint8_t> png;
        const double t = seconds([&] { EncodePngImage(rgb, png, s.settings); }, runs);
        std::printf("  %-28s %7.1f MP/s  %9zu bytes\n", s.name, mp / t, png.size());
    }
    // The whole way from file to PNG, to be set against the JPEG figure above and not against the
    // table, which leaves out the decoding.
    const double png = seconds(
        [&] {
            ImageBitmap bitmap;
            LoadImageFile(path, bitmap);
            RedrawImage24(bitmap);
            EncodePng(bitmap, 24, buffer);
        },
        runs);
    std::printf("LoadImageFile + RedrawImage24 + EncodePng: %7.1f MP/s  %9zu bytes\n", mp / png,
                buffer.size());

    for (int box : {250, 300, 400}) {
        QImage preview;
        const double t = seconds(
            [&] {
                ImageBitmap bitmap;
                LoadImageFile(path, bitmap);
                DrawImage24(bitmap, preview, box);
            },
            runs);
        // The speed counts the pixels of the photo, not of the preview: 12 MP in 30 ms prints 400
        // MP/s whatever the box.
        std::printf("preview decode, box %d (%d x %d): %7.1f MP/s  %6.1f ms\n", box,
                    preview.width(), preview.height(), mp / t, 1000 * t);
    }
    return 0;
}
