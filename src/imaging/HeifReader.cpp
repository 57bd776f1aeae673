#include "imaging/HeifReader.h"

#include "imaging/FileReadCounts.h"
#include "imaging/ImagingStatus.h"
#include "imaging/MemoryBudget.h"

#include <libheif/heif.h>

#include <QByteArray>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

namespace imaging {

namespace {

std::atomic<bool> g_hevcMissing{false};
std::atomic<bool> g_av1Missing{false};

// The library's plugins are loaded once for the whole process.
void InitialiseLibheif() {
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });
}

// libheif reads the file through the device: only the boxes it needs and the
// primary image's data are read, however many images the file holds.
struct DeviceReader {
    QIODevice* device = nullptr;
    qint64 start = 0;
    qint64 size = 0;
};

int64_t ReaderPosition(void* userdata) {
    auto* reader = static_cast<DeviceReader*>(userdata);
    return reader->device->pos() - reader->start;
}

int ReaderRead(void* data, size_t size, void* userdata) {
    auto* reader = static_cast<DeviceReader*>(userdata);
    char* target = static_cast<char*>(data);
    while (size > 0) {
        const qint64 got = reader->device->read(target, qint64(size));
        if (got <= 0) {
            return 1;
        }
        target += got;
        size -= size_t(got);
    }
    return 0;
}

int ReaderSeek(int64_t position, void* userdata) {
    auto* reader = static_cast<DeviceReader*>(userdata);
    if (position < 0 || position > reader->size) {
        return 1;
    }
    return reader->device->seek(reader->start + position) ? 0 : 1;
}

heif_reader_grow_status ReaderWaitForSize(int64_t target, void* userdata) {
    auto* reader = static_cast<DeviceReader*>(userdata);
    return target <= reader->size ? heif_reader_grow_status_size_reached
                                  : heif_reader_grow_status_size_beyond_eof;
}

constexpr heif_reader kDeviceReader = {1, ReaderPosition, ReaderRead, ReaderSeek,
                                       ReaderWaitForSize};

struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleFree {
    void operator()(const heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageFree {
    void operator()(const heif_image* image) const { heif_image_release(image); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

// A side beyond libheif's limit (set below) is taken for damaged data, not for
// a lack of memory.
int StatusOf(const heif_error& error) {
    return error.code == heif_error_Memory_allocation_error &&
                   error.subcode != heif_suberror_Security_limit_exceeded
               ? IMAGING_OUT_OF_MEMORY
               : IMAGING_UNKNOWN_FORMAT;
}

// The file's primary image, read from the device at its current position; the
// device's position is restored when the opened file is dropped.
class PrimaryImage {
  public:
    explicit PrimaryImage(QIODevice& device) {
        InitialiseLibheif();
        m_reader.device = &device;
        m_reader.start = device.pos();
        m_reader.size = device.size() - m_reader.start;
    }
    ~PrimaryImage() {
        m_handle.reset();
        m_context.reset();
        m_reader.device->seek(m_reader.start);
    }
    PrimaryImage(const PrimaryImage&) = delete;
    PrimaryImage& operator=(const PrimaryImage&) = delete;

    int open() {
        if (m_reader.device->isSequential() || m_reader.size <= 0) {
            return IMAGING_UNKNOWN_FORMAT;
        }
        m_context.reset(heif_context_alloc());
        if (!m_context) {
            return IMAGING_OUT_OF_MEMORY;
        }
        // libheif's own guard against huge claimed sides; the layer's pixel
        // limit is checked on the handle's size before anything is decoded.
        heif_context_set_maximum_image_size_limit(m_context.get(), IMAGING_JPEG_MAX_SIDE * 4);
        // Pages are prepared in parallel already: the tiles of a grid image
        // are decoded on the calling thread.
        heif_context_set_max_decoding_threads(m_context.get(), 0);
        heif_error error =
            heif_context_read_from_reader(m_context.get(), &kDeviceReader, &m_reader, nullptr);
        if (error.code != heif_error_Ok) {
            return StatusOf(error);
        }
        heif_image_handle* handle = nullptr;
        error = heif_context_get_primary_image_handle(m_context.get(), &handle);
        m_handle.reset(handle);
        if (error.code != heif_error_Ok || !handle) {
            return StatusOf(error);
        }
        return IMAGING_OK;
    }

    heif_image_handle* handle() const { return m_handle.get(); }
    int width() const { return heif_image_handle_get_width(m_handle.get()); }
    int height() const { return heif_image_handle_get_height(m_handle.get()); }
    bool hasAlpha() const { return heif_image_handle_has_alpha_channel(m_handle.get()) != 0; }

  private:
    DeviceReader m_reader;
    std::unique_ptr<heif_context, ContextFree> m_context;
    std::unique_ptr<heif_image_handle, HandleFree> m_handle;
};

bool IsAv1File(QIODevice& device) {
    const QByteArray start = device.peek(256);
    const auto* data = reinterpret_cast<const uint8_t*>(start.constData());
    return heif_has_compatible_brand(data, int(start.size()), "avif") == 1 ||
           heif_has_compatible_brand(data, int(start.size()), "avis") == 1;
}

// The decoder this file needs, when the system lacks it.
MissingDecoder MissingDecoderOf(QIODevice& device) {
    InitialiseLibheif();
    if (IsAv1File(device)) {
        return g_av1Missing || !heif_have_decoder_for_format(heif_compression_AV1)
                   ? MissingDecoder::Avif
                   : MissingDecoder::None;
    }
    return g_hevcMissing || !heif_have_decoder_for_format(heif_compression_HEVC)
               ? MissingDecoder::Heic
               : MissingDecoder::None;
}

bool Sized(int width, int height) {
    return width > 0 && height > 0;
}

} // namespace

int ReadHeifHeader(QIODevice& device, ImageHeader& header) {
    CountHeaderRead();
    // Looked at first: the brands are at the device's start, where the
    // primary image leaves it only once it is dropped.
    const MissingDecoder missing = MissingDecoderOf(device);
    PrimaryImage primary(device);
    if (const int status = primary.open(); status != IMAGING_OK) {
        return status;
    }
    if (!Sized(primary.width(), primary.height())) {
        return IMAGING_UNKNOWN_FORMAT;
    }
    if (missing != MissingDecoder::None) {
        header.format = ImageFormat::Heif;
        header.missingDecoder = missing;
        return IMAGING_UNKNOWN_FORMAT;
    }
    // An image beyond the pixel limit is still read: its size is what the
    // caller needs to refuse it by name.
    header = {ImageFormat::Heif, primary.width(), primary.height(),
              primary.hasAlpha() ? PixelFormat::Argb32 : PixelFormat::Rgb24};
    return IMAGING_OK;
}

int DecodeHeif(QIODevice& device, QImage& image) {
    image = QImage();
    if (MissingDecoderOf(device) != MissingDecoder::None) {
        return IMAGING_UNKNOWN_FORMAT;
    }
    PrimaryImage primary(device);
    if (const int status = primary.open(); status != IMAGING_OK) {
        return status;
    }
    const int width = primary.width();
    const int height = primary.height();
    if (!Sized(width, height)) {
        return IMAGING_UNKNOWN_FORMAT;
    }
    if (ExceedsPixelLimit(width, height)) {
        return IMAGING_OUT_OF_MEMORY;
    }
    const bool alpha = primary.hasAlpha();
    // The decoder's planes, its RGB image and the copy handed back.
    const int64_t bytes =
        int64_t(width) * height * (alpha ? 4 : 3) * 2 + int64_t(width) * height * 3;
    if (bytes > MemoryAvailableForImages()) {
        return IMAGING_OUT_OF_MEMORY;
    }
    std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    if (!options) {
        return IMAGING_OUT_OF_MEMORY;
    }
    options->convert_hdr_to_8bit = 1;
    heif_image* decoded = nullptr;
    const heif_error error = heif_decode_image(
        primary.handle(), &decoded, heif_colorspace_RGB,
        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    std::unique_ptr<heif_image, ImageFree> held(decoded);
    if (error.code != heif_error_Ok || !decoded) {
        return StatusOf(error);
    }
    int stride = 0;
    const uint8_t* plane =
        heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    if (!plane || heif_image_get_width(decoded, heif_channel_interleaved) != width ||
        heif_image_get_height(decoded, heif_channel_interleaved) != height || stride <= 0) {
        return IMAGING_UNKNOWN_FORMAT;
    }
    QImage result(width, height, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (result.isNull()) {
        return IMAGING_OUT_OF_MEMORY;
    }
    const size_t rowBytes = size_t(width) * (alpha ? 4 : 3);
    for (int y = 0; y < height; ++y) {
        std::memcpy(result.scanLine(y), plane + size_t(y) * size_t(stride), rowBytes);
    }
    image = std::move(result);
    return IMAGING_OK;
}

std::vector<uint8_t> ReadHeifColourProfile(QIODevice& device) {
    PrimaryImage primary(device);
    if (primary.open() != IMAGING_OK) {
        return {};
    }
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(primary.handle());
    if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC) {
        return {};
    }
    const size_t size = heif_image_handle_get_raw_color_profile_size(primary.handle());
    if (size == 0) {
        return {};
    }
    std::vector<uint8_t> profile(size);
    const heif_error error =
        heif_image_handle_get_raw_color_profile(primary.handle(), profile.data());
    if (error.code != heif_error_Ok) {
        return {};
    }
    return profile;
}

void PretendHeifDecodersMissing(bool hevc, bool av1) {
    g_hevcMissing = hevc;
    g_av1Missing = av1;
}

} // namespace imaging
