/*
 * Encodes images as HEIF and WebP through libheif and libwebp, and builds one kind of HEIF file by
 * hand from boxes. The hand-built file takes its coding setup and coded data from an already
 * encoded one, so only the metadata around them is new. Library objects sit in unique_ptrs whose
 * deleters call the matching release function, which lets every early return clean up. Failures
 * the code detects come back as an empty array.
 */
#include "HeifWebpFixtures.h"

#include <libheif/heif.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <QtEndian>
#include <cstring>
#include <memory>

namespace testsupport {

namespace {

struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct EncoderFree {
    void operator()(heif_encoder* encoder) const { heif_encoder_release(encoder); }
};
struct ImageFree {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct EncodingOptionsFree {
    void operator()(heif_encoding_options* options) const { heif_encoding_options_free(options); }
};
struct MuxFree {
    void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};

heif_error WriteToArray(heif_context*, const void* data, size_t size, void* userdata) {
    // userdata is the QByteArray that MakeHeif hands to heif_context_write; appending keeps what
    // earlier calls delivered.
    static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
    return {heif_error_Ok, heif_suberror_code{}, "ok"};
}

QByteArray Be32(uint32_t value) {
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray Be16(uint16_t value) {
    QByteArray bytes(2, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray Box(const char* type, const QByteArray& payload) {
    // The size field counts itself and the type, 8 bytes in all: a payload of 12 gives a size of
    // 20. The type must have four characters.
    return Be32(uint32_t(8 + payload.size())) + QByteArray(type, 4) + payload;
}

QByteArray FullBox(const char* type, uint8_t version, const QByteArray& payload) {
    // A version byte and three zero flag bytes come before the payload, so a full box has 12 bytes
    // of header.
    return Box(type, QByteArray(1, char(version)) + QByteArray(3, '\0') + payload);
}

// The whole box of this type found first in bytes (its size field included).
QByteArray FindBox(const QByteArray& bytes, const char* type) {
    // This is a plain search for the four letters, not a walk through the boxes, so it also finds
    // nested ones such as hvcC. The same letters occurring earlier in other data would be taken
    // for the box.
    const qsizetype at = bytes.indexOf(QByteArray(type, 4));
    // Covers both a type that is not found (-1) and one with no room for a size field before it.
    if (at < 4) {
        return {};
    }
    const uint32_t size = qFromBigEndian<uint32_t>(bytes.constData() + at - 4);
    return bytes.mid(at - 4, size);
}

QByteArray EncodedWebp(const QImage& image, bool lossless) {
    // Stays null with a size of 0 if the encoder fails, which makes the result empty.
    uint8_t* output = nullptr;
    size_t size = 0;
    if (lossless) {
        const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
        size = WebPEncodeLosslessRGBA(rgba.constBits(), rgba.width(), rgba.height(),
                                      int(rgba.bytesPerLine()), &output);
    } else {
        // The lossy form is given three bytes a pixel, so alpha is dropped here.
        const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
        size = WebPEncodeRGB(rgb.constBits(), rgb.width(), rgb.height(), int(rgb.bytesPerLine()),
                             90, &output);
    }
    QByteArray bytes(reinterpret_cast<const char*>(output), qsizetype(size));
    // The encoder's buffer belongs to the caller; the array above holds its own copy by now.
    WebPFree(output);
    return bytes;
}

QByteArray Assembled(WebPMux* mux) {
    WebPData data = {nullptr, 0};
    if (WebPMuxAssemble(mux, &data) != WEBP_MUX_OK) {
        return {};
    }
    QByteArray bytes(reinterpret_cast<const char*>(data.bytes), qsizetype(data.size));
    // Frees the buffer that WebPMuxAssemble allocated, once its bytes are copied.
    WebPDataClear(&data);
    return bytes;
}

} // namespace

QByteArray MakeHeif(const QImage& source, const HeifOptions& options) {
    heif_init(nullptr);
    const bool alpha = source.hasAlphaChannel();
    const QImage image =
        source.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    heif_encoder* rawEncoder = nullptr;
    const heif_compression_format format =
        options.coding == HeifCoding::Av1 ? heif_compression_AV1 : heif_compression_HEVC;
    if (heif_context_get_encoder_for_format(context.get(), format, &rawEncoder).code !=
        heif_error_Ok) {
        return {};
    }
    // Ownership is taken only after success. Being declared after the context, the encoder is
    // released before it.
    std::unique_ptr<heif_encoder, EncoderFree> encoder(rawEncoder);
    heif_encoder_set_lossy_quality(encoder.get(), options.quality);
    // An image with alpha is coded with 8 bits even when ten are asked for.
    const bool tenBits = options.tenBits && !alpha;
    const heif_chroma chroma = tenBits ? heif_chroma_interleaved_RRGGBB_LE
                               : alpha ? heif_chroma_interleaved_RGBA
                                       : heif_chroma_interleaved_RGB;
    heif_image* rawImage = nullptr;
    if (heif_image_create(image.width(), image.height(), heif_colorspace_RGB, chroma, &rawImage)
            .code != heif_error_Ok) {
        return {};
    }
    std::unique_ptr<heif_image, ImageFree> heifImage(rawImage);
    heif_image_add_plane(rawImage, heif_channel_interleaved, image.width(), image.height(),
                         tenBits ? 10 : 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(rawImage, heif_channel_interleaved, &stride);
    // Counts the bytes of a source row, which is also its number of samples. With ten bits each
    // sample takes two bytes in the plane, so a row there is twice as long.
    const size_t rowBytes = size_t(image.width()) * (alpha ? 4 : 3);
    for (int y = 0; y < image.height(); ++y) {
        // The library chooses the stride, which may be more than the row's length, so rows are
        // copied one at a time.
        uint8_t* row = plane + size_t(y) * size_t(stride);
        const uchar* source = image.constScanLine(y);
        if (!tenBits) {
            std::memcpy(row, source, rowBytes);
            continue;
        }
        for (size_t i = 0; i < rowBytes; ++i) {
            // Scales 0..255 to 0..1023, rounding down: 255 becomes 1023 and 128 becomes 513. The
            // chroma chosen above wants the low byte first.
            qToLittleEndian<uint16_t>(uint16_t(source[i] * 1023 / 255), row + 2 * i);
        }
    }
    if (!options.iccProfile.isEmpty()) {
        // The profile must be on the image before it is encoded to end up in the file.
        heif_image_set_raw_color_profile(rawImage, "prof", options.iccProfile.constData(),
                                         size_t(options.iccProfile.size()));
    }
    std::unique_ptr<heif_encoding_options, EncodingOptionsFree> encoding(
        heif_encoding_options_alloc());
    encoding->image_orientation = heif_orientation(options.orientation);
    if (heif_context_encode_image(context.get(), rawImage, encoder.get(), encoding.get(), nullptr)
            .code != heif_error_Ok) {
        return {};
    }
    QByteArray bytes;
    heif_writer writer = {1, WriteToArray};
    if (heif_context_write(context.get(), &writer, &bytes).code != heif_error_Ok) {
        return {};
    }
    return bytes;
}

// Lays out ftyp, meta and mdat by hand. Item ids and counts are written in 16 bits, so count can
// be at most 65535.
QByteArray MakeManyImageHeif(const QByteArray& single, int count, int width, int height) {
    const QByteArray hvcC = FindBox(single, "hvcC");
    const QByteArray mdat = FindBox(single, "mdat");
    // The first 8 bytes of mdat are its header; with nothing after them there is no coded image to
    // share.
    if (hvcC.isEmpty() || mdat.size() <= 8) {
        return {};
    }
    const QByteArray coded = mdat.mid(8);
    const QByteArray ftyp = Box("ftyp", QByteArray("heic") + Be32(0) + "mif1heic");
    const QByteArray hdlr = FullBox("hdlr", 0, Be32(0) + "pict" + QByteArray(13, '\0'));
    // Names item 1 as the primary image.
    const QByteArray pitm = FullBox("pitm", 0, Be16(1));
    QByteArray infos = Be16(uint16_t(count));
    QByteArray associations = Be32(uint32_t(count));
    for (int id = 1; id <= count; ++id) {
        // Each item is declared as an hvc1 image with an empty name. Its association entry then
        // lists two properties: 0x81 is property 1 with the essential bit set, 0x02 is property 2.
        infos += FullBox("infe", 2, Be16(uint16_t(id)) + Be16(0) + "hvc1" + QByteArray(1, '\0'));
        // The coding setup, essential, and the size.
        associations += Be16(uint16_t(id)) + QByteArray("\x02\x81\x02", 3);
    }
    const QByteArray iinf = FullBox("iinf", 0, infos);
    const QByteArray ispe = FullBox("ispe", 0, Be32(uint32_t(width)) + Be32(uint32_t(height)));
    // The associations refer to properties by their place in ipco, counted from 1, so hvcC has to
    // stay first and ispe second.
    const QByteArray iprp =
        Box("iprp", Box("ipco", hvcC + ispe) + FullBox("ipma", 0, associations));
    // Every item's one extent is the coded image in the media data, whose
    // offset is known once the size of the metadata is.
    const qsizetype ilocSize = 8 + 4 + 2 + 2 + qsizetype(count) * 14;
    const QByteArray rest = hdlr + pitm + iinf + iprp;
    // The 12 is the header of meta as a full box. In ilocSize, 16 bytes of header, field sizes and
    // count are followed by 14 an item: three items take 58 bytes.
    const qsizetype metaSize = 12 + rest.size() + ilocSize;
    // Counted from the start of the file; the last 8 skip the header of mdat.
    const uint32_t dataOffset = uint32_t(ftyp.size() + metaSize + 8);
    // 0x44 gives offsets and lengths four bytes each; the 0x00 after it leaves out the base
    // offset.
    QByteArray locations = QByteArray("\x44\x00", 2) + Be16(uint16_t(count));
    for (int id = 1; id <= count; ++id) {
        // Id, data reference 0 (this same file), one extent, then its offset and length: 2 + 2 + 2
        // + 4 + 4 = 14 bytes, as ilocSize assumes.
        locations += Be16(uint16_t(id)) + Be16(0) + Be16(1) + Be32(dataOffset) +
                     Be32(uint32_t(coded.size()));
    }
    const QByteArray iloc = FullBox("iloc", 0, locations);
    const QByteArray meta = FullBox("meta", 0, hdlr + pitm + iloc + iinf + iprp);
    // If a box changes size without the sum above following, dataOffset would miss the coded
    // image; no file is returned then.
    if (meta.size() != metaSize) {
        return {};
    }
    return ftyp + meta + Box("mdat", coded);
}

QByteArray MakeWebp(const QImage& image, bool lossless, const QByteArray& iccProfile) {
    const QByteArray still = EncodedWebp(image, lossless);
    // Without a profile the encoder's output is already a whole file, so the mux is not needed.
    if (still.isEmpty() || iccProfile.isEmpty()) {
        return still;
    }
    std::unique_ptr<WebPMux, MuxFree> mux(WebPMuxNew());
    const WebPData bitstream = {reinterpret_cast<const uint8_t*>(still.constData()),
                                size_t(still.size())};
    const WebPData profile = {reinterpret_cast<const uint8_t*>(iccProfile.constData()),
                              size_t(iccProfile.size())};
    // The 1 asks the mux to copy the data rather than refer to the caller's buffers.
    if (WebPMuxSetImage(mux.get(), &bitstream, 1) != WEBP_MUX_OK ||
        WebPMuxSetChunk(mux.get(), "ICCP", &profile, 1) != WEBP_MUX_OK) {
        return {};
    }
    return Assembled(mux.get());
}

QByteArray MakeAnimatedWebp(const std::vector<QImage>& frames) {
    std::unique_ptr<WebPMux, MuxFree> mux(WebPMuxNew());
    for (const QImage& frame : frames) {
        const QByteArray still = EncodedWebp(frame, true);
        // Zeroed, so every frame sits at offset 0,0.
        WebPMuxFrameInfo info{};
        info.bitstream = {reinterpret_cast<const uint8_t*>(still.constData()),
                          size_t(still.size())};
        // In milliseconds.
        info.duration = 100;
        info.id = WEBP_CHUNK_ANMF;
        info.dispose_method = WEBP_MUX_DISPOSE_NONE;
        // Each frame replaces the canvas instead of being blended over the last one, so its
        // transparent pixels stay transparent.
        info.blend_method = WEBP_MUX_NO_BLEND;
        // The copy flag matters here: `still` is gone at the end of this round, before the file is
        // assembled.
        if (WebPMuxPushFrame(mux.get(), &info, 1) != WEBP_MUX_OK) {
            return {};
        }
    }
    // An opaque white background, and a loop count of 0, which means looping for ever.
    const WebPMuxAnimParams params = {0xFFFFFFFF, 0};
    if (WebPMuxSetAnimationParams(mux.get(), &params) != WEBP_MUX_OK) {
        return {};
    }
    return Assembled(mux.get());
}

} // namespace testsupport
