#include "imaging/WebpReader.h"

#include "imaging/FileReadCounts.h"
#include "imaging/ImagingStatus.h"
#include "imaging/MemoryBudget.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <QByteArray>
#include <cstring>
#include <memory>

namespace imaging {

namespace {

// RIFF, its size, WEBP, and the first chunk's header: the features of a
// still image or of an extended file's canvas are in the bytes after it.
constexpr qint64 kFeatureBytes = 64;
constexpr qint64 kRiffHeaderBytes = 8;

// The RIFF size claims how long the file is; a file shorter than that is cut
// short.
bool IsCutShort(const QByteArray& start, qint64 fileSize) {
    if (start.size() < 12) {
        return true;
    }
    const auto* b = reinterpret_cast<const uint8_t*>(start.constData());
    const qint64 riffSize =
        qint64(b[4]) | qint64(b[5]) << 8 | qint64(b[6]) << 16 | qint64(b[7]) << 24;
    return riffSize + kRiffHeaderBytes > fileSize;
}

// The whole file, read from the device's position (restored), when the
// memory for it can be had.
int ReadWholeFile(QIODevice& device, QByteArray& bytes) {
    const qint64 start = device.pos();
    const qint64 size = device.size() - start;
    if (device.isSequential() || size <= 0) {
        return IMAGING_UNKNOWN_FORMAT;
    }
    if (size > MemoryAvailableForImages()) {
        return IMAGING_OUT_OF_MEMORY;
    }
    bytes = device.read(size);
    device.seek(start);
    return bytes.size() == size ? IMAGING_OK : IMAGING_UNKNOWN_FORMAT;
}

struct DemuxFree {
    void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};
struct AnimDecoderFree {
    void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

// The first frame of an animation as the animation shows it: drawn on the
// whole canvas.
int DecodeFirstFrame(const QByteArray& bytes, int width, int height, QImage& image) {
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) {
        return IMAGING_UNKNOWN_FORMAT;
    }
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const WebPData data = {reinterpret_cast<const uint8_t*>(bytes.constData()),
                           size_t(bytes.size())};
    std::unique_ptr<WebPAnimDecoder, AnimDecoderFree> decoder(WebPAnimDecoderNew(&data, &options));
    if (!decoder) {
        return IMAGING_UNKNOWN_FORMAT;
    }
    WebPAnimInfo info;
    if (!WebPAnimDecoderGetInfo(decoder.get(), &info) || int(info.canvas_width) != width ||
        int(info.canvas_height) != height || info.frame_count == 0) {
        return IMAGING_UNKNOWN_FORMAT;
    }
    uint8_t* frame = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp) || !frame) {
        return IMAGING_UNKNOWN_FORMAT;
    }
    QImage result(width, height, QImage::Format_RGBA8888);
    if (result.isNull()) {
        return IMAGING_OUT_OF_MEMORY;
    }
    const size_t rowBytes = size_t(width) * 4;
    for (int y = 0; y < height; ++y) {
        std::memcpy(result.scanLine(y), frame + size_t(y) * rowBytes, rowBytes);
    }
    image = std::move(result);
    return IMAGING_OK;
}

// The features of the image on device, read from its first bytes without
// moving it; false for a file cut short or not a WebP of a size.
bool ReadFeatures(QIODevice& device, WebPBitstreamFeatures& features) {
    const QByteArray start = device.peek(kFeatureBytes);
    if (IsCutShort(start, device.size() - device.pos())) {
        return false;
    }
    return WebPGetFeatures(reinterpret_cast<const uint8_t*>(start.constData()),
                           size_t(start.size()), &features) == VP8_STATUS_OK &&
           features.width > 0 && features.height > 0;
}

} // namespace

int ReadWebpHeader(QIODevice& device, ImageHeader& header) {
    CountHeaderRead();
    WebPBitstreamFeatures features;
    if (!ReadFeatures(device, features)) {
        return IMAGING_UNKNOWN_FORMAT;
    }
    // An image beyond the pixel limit is still read: its size is what the
    // caller needs to refuse it by name.
    header = {ImageFormat::Webp, features.width, features.height,
              features.has_alpha || features.has_animation ? PixelFormat::Argb32
                                                           : PixelFormat::Rgb24};
    return IMAGING_OK;
}

int DecodeWebp(QIODevice& device, QImage& image) {
    image = QImage();
    WebPBitstreamFeatures features;
    if (!ReadFeatures(device, features)) {
        return IMAGING_UNKNOWN_FORMAT;
    }
    const int width = features.width;
    const int height = features.height;
    if (ExceedsPixelLimit(width, height)) {
        return IMAGING_OUT_OF_MEMORY;
    }
    const bool alpha = features.has_alpha != 0 || features.has_animation != 0;
    // The file, the decoder's canvas (two for an animation) and the copy.
    const int64_t pixels = int64_t(width) * height;
    const int64_t bytes = device.size() + pixels * 4 * (features.has_animation ? 3 : 1);
    if (bytes > MemoryAvailableForImages()) {
        return IMAGING_OUT_OF_MEMORY;
    }
    QByteArray file;
    if (const int status = ReadWholeFile(device, file); status != IMAGING_OK) {
        return status;
    }
    if (features.has_animation) {
        return DecodeFirstFrame(file, width, height, image);
    }
    QImage result(width, height, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (result.isNull()) {
        return IMAGING_OUT_OF_MEMORY;
    }
    const auto* data = reinterpret_cast<const uint8_t*>(file.constData());
    uint8_t* target = result.bits();
    const size_t targetSize = size_t(result.sizeInBytes());
    const int stride = int(result.bytesPerLine());
    const uint8_t* decoded =
        alpha ? WebPDecodeRGBAInto(data, size_t(file.size()), target, targetSize, stride)
              : WebPDecodeRGBInto(data, size_t(file.size()), target, targetSize, stride);
    if (!decoded) {
        return IMAGING_UNKNOWN_FORMAT;
    }
    image = std::move(result);
    return IMAGING_OK;
}

std::vector<uint8_t> ReadWebpColourProfile(QIODevice& device) {
    QByteArray file;
    if (ReadWholeFile(device, file) != IMAGING_OK) {
        return {};
    }
    const WebPData data = {reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size())};
    std::unique_ptr<WebPDemuxer, DemuxFree> demux(WebPDemux(&data));
    if (!demux) {
        return {};
    }
    WebPChunkIterator chunk;
    std::vector<uint8_t> profile;
    if (WebPDemuxGetChunk(demux.get(), "ICCP", 1, &chunk)) {
        profile.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    return profile;
}

} // namespace imaging
