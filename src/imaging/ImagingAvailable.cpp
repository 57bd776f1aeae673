#include "imaging/ImagingAvailable.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <string_view>

namespace imaging {

namespace {

using namespace std::string_view_literals;

// One white pixel in each format that Qt decodes for the program.
constexpr std::string_view kOnePixelPng =
    "\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02\x00\x00\x00"
    "\x90\x77\x53\xde\x00\x00\x00\x0cIDAT\x78\x9c\x63\xf8\xff\xff\x3f\x00\x05\xfe\x02\xfe\x0d"
    "\xef\x46\xb8\x00\x00\x00\x00IEND\xae\x42\x60\x82"sv;
constexpr std::string_view kOnePixelBmp =
    "BM\x3a\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00\x01\x00\x00\x00\x01\x00"
    "\x00\x00\x01\x00\x18\x00\x00\x00\x00\x00\x04\x00\x00\x00\x13\x0b\x00\x00\x13\x0b\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\xff\xff\xff\x00"sv;
constexpr std::string_view kOnePixelGif =
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01"
    "\x00\x00\x02\x02\x44\x01\x00;"sv;

bool Decodes(std::string_view bytes, const char* format) {
    QBuffer buffer;
    buffer.setData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (!buffer.open(QIODevice::ReadOnly)) {
        return false;
    }
    // Named and not guessed, so that only this format's decoder is loaded.
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    return image.width() == 1 && image.height() == 1 && image.pixel(0, 0) == qRgb(255, 255, 255);
}

} // namespace

// Each format that Qt decodes for the program decodes a pixel. Asking Qt for
// its list of formats instead would load every image plugin there is, which
// took a third of a short command-line run. JPEG goes to libjpeg directly.
bool ImagingAvailable() {
    return Decodes(kOnePixelPng, "png") && Decodes(kOnePixelBmp, "bmp") &&
           Decodes(kOnePixelGif, "gif");
}

} // namespace imaging
