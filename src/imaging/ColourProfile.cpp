#include "imaging/ColourProfile.h"

#include "imaging/HeifReader.h"
#include "imaging/ImageFileOpen.h"
#include "imaging/ImageSignature.h"
#include "imaging/WebpReader.h"

#include <QBuffer>
#include <QByteArray>
#include <QColorSpace>
#include <QFile>
#include <QString>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <unistd.h>
#include <zlib.h>

namespace imaging {

namespace {

constexpr size_t kHeaderSize = 128;
constexpr size_t kTagEntrySize = 12;

// Where the bytes of a file come from: read piece by piece, so that a large
// file is never read whole for the few kilobytes of its profile.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // count bytes from offset into out; false when the file has fewer.
    virtual bool read(uint64_t offset, size_t count, uint8_t* out) = 0;
};

class MemorySource : public ByteSource {
  public:
    MemorySource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool read(uint64_t offset, size_t count, uint8_t* out) override {
        if (offset > m_size || count > m_size - offset) {
            return false;
        }
        if (count > 0) {
            std::memcpy(out, m_data + offset, count);
        }
        return true;
    }

  private:
    const uint8_t* m_data;
    size_t m_size;
};

// Small reads are served from a window of the file read ahead, as the walks
// take a few bytes at a time.
class FileSource : public ByteSource {
  public:
    explicit FileSource(QFile& file)
        : m_file(file), m_size(uint64_t(std::max<qint64>(file.size(), 0))) {}
    bool read(uint64_t offset, size_t count, uint8_t* out) override {
        if (offset > m_size || count > m_size - offset) {
            return false;
        }
        if (count > m_window.size()) {
            return m_file.seek(qint64(offset)) &&
                   m_file.read(reinterpret_cast<char*>(out), qint64(count)) == qint64(count);
        }
        if (offset < m_windowStart || offset + count > m_windowStart + m_windowLength) {
            const uint64_t length = std::min<uint64_t>(m_window.size(), m_size - offset);
            if (!m_file.seek(qint64(offset)) ||
                m_file.read(reinterpret_cast<char*>(m_window.data()), qint64(length)) !=
                    qint64(length)) {
                m_windowLength = 0;
                return false;
            }
            m_windowStart = offset;
            m_windowLength = length;
            if (count > length) {
                return false;
            }
        }
        if (count > 0) {
            std::memcpy(out, m_window.data() + (offset - m_windowStart), count);
        }
        return true;
    }

  private:
    QFile& m_file;
    const uint64_t m_size;
    std::vector<uint8_t> m_window = std::vector<uint8_t>(65536);
    uint64_t m_windowStart = 0;
    uint64_t m_windowLength = 0;
};

// A descriptor read with pread, which leaves its offset to its owner.
class DescriptorSource : public ByteSource {
  public:
    explicit DescriptorSource(int descriptor) : m_descriptor(descriptor) {}
    bool read(uint64_t offset, size_t count, uint8_t* out) override {
        size_t done = 0;
        while (done < count) {
            const ssize_t got =
                ::pread(m_descriptor, out + done, count - done, off_t(offset + done));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                return false;
            }
            done += size_t(got);
        }
        return true;
    }

  private:
    int m_descriptor;
};

uint32_t BigEndian32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

uint16_t BigEndian16(const uint8_t* bytes) {
    return uint16_t(bytes[0] << 8 | bytes[1]);
}

ColourProfileFinding Problem(std::string text) {
    ColourProfileFinding finding;
    finding.problem = "the colour profile is left out: " + std::move(text);
    return finding;
}

constexpr const char* kCutShort = "it is cut short";
constexpr const char* kTooLarge = "it is larger than 4 MB";

// The profile checked against the image's components, and dropped when it
// is plain sRGB.
ColourProfileFinding Checked(std::vector<uint8_t> profile, int imageComponents) {
    int components = 0;
    const std::string problem = ColourProfileProblem(profile, imageComponents, components);
    if (!problem.empty()) {
        return Problem(problem);
    }
    ColourProfileFinding finding;
    if (components == 3 && IsSrgbProfile(profile)) {
        return finding;
    }
    finding.profile = std::move(profile);
    finding.components = components;
    return finding;
}

// JPEG: the profile is split over APP2 segments that start with
// "ICC_PROFILE\0", a sequence number from 1 and the number of segments.
ColourProfileFinding JpegProfile(ByteSource& source) {
    struct Chunk {
        int sequence;
        int count;
        uint64_t offset;
        size_t length;
    };
    static constexpr char kSignature[] = "ICC_PROFILE";
    constexpr size_t kChunkHeader = sizeof kSignature + 2;
    std::vector<Chunk> chunks;
    size_t total = 0;
    int imageComponents = 0;
    uint64_t offset = 2;
    std::array<uint8_t, 16> bytes{};
    // The segments before the scan; a structure that breaks off ends the walk.
    while (source.read(offset, 2, bytes.data()) && bytes[0] == 0xFF) {
        uint8_t marker = bytes[1];
        ++offset;
        while (marker == 0xFF && source.read(offset + 1, 1, &marker)) {
            ++offset;
        }
        ++offset;
        if (marker == 0xD9 || marker == 0xDA) {
            break;
        }
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01 || marker == 0xFF) {
            continue;
        }
        if (!source.read(offset, 2, bytes.data())) {
            break;
        }
        const size_t length = BigEndian16(bytes.data());
        if (length < 2) {
            break;
        }
        const uint64_t payload = offset + 2;
        const size_t payloadLength = length - 2;
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && payloadLength >= 6 && source.read(payload, 6, bytes.data())) {
            imageComponents = bytes[5];
        }
        if (marker == 0xE2 && payloadLength >= kChunkHeader &&
            source.read(payload, kChunkHeader, bytes.data()) &&
            std::memcmp(bytes.data(), kSignature, sizeof kSignature) == 0) {
            // A profile has at most 255 parts: more are repeated ones.
            if (chunks.size() == 255) {
                return Problem("its parts are missing or repeated");
            }
            const size_t length = payloadLength - kChunkHeader;
            total += length;
            if (total > kColourProfileLimit) {
                return Problem(kTooLarge);
            }
            chunks.push_back({bytes[sizeof kSignature], bytes[sizeof kSignature + 1],
                              payload + kChunkHeader, length});
        }
        offset = payload + payloadLength;
    }
    if (chunks.empty()) {
        return {};
    }
    // Each number from 1 to the count, once, all chunks agreeing on the count.
    std::vector<const Chunk*> ordered(chunks.size(), nullptr);
    for (const Chunk& chunk : chunks) {
        if (chunk.count != static_cast<int>(chunks.size()) || chunk.sequence < 1 ||
            chunk.sequence > chunk.count || ordered[size_t(chunk.sequence - 1)] != nullptr) {
            return Problem("its parts are missing or repeated");
        }
        ordered[size_t(chunk.sequence - 1)] = &chunk;
    }
    std::vector<uint8_t> profile(total);
    size_t at = 0;
    for (const Chunk* chunk : ordered) {
        if (!source.read(chunk->offset, chunk->length, profile.data() + at)) {
            return Problem(kCutShort);
        }
        at += chunk->length;
    }
    return Checked(std::move(profile), imageComponents);
}

// Inflates a zlib stream of at most kColourProfileLimit bytes.
bool Inflate(const std::vector<uint8_t>& compressed, size_t from, std::vector<uint8_t>& out,
             bool& tooLarge) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return false;
    }
    stream.next_in = const_cast<Bytef*>(compressed.data() + from);
    stream.avail_in = static_cast<uInt>(compressed.size() - from);
    std::array<uint8_t, 16384> buffer{};
    int status = Z_OK;
    tooLarge = false;
    while (status == Z_OK) {
        stream.next_out = buffer.data();
        stream.avail_out = static_cast<uInt>(buffer.size());
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) {
            break;
        }
        const size_t produced = buffer.size() - stream.avail_out;
        if (out.size() + produced > kColourProfileLimit) {
            tooLarge = true;
            break;
        }
        out.insert(out.end(), buffer.begin(), buffer.begin() + std::ptrdiff_t(produced));
        // Input all used with the stream unfinished: it was cut short.
        if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
            status = Z_BUF_ERROR;
        }
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END;
}

// PNG: the iCCP chunk before the image data holds a name, a NUL, the method 0
// and the profile compressed by zlib.
ColourProfileFinding PngProfile(ByteSource& source) {
    // The compressed profile is smaller than the limit, but for zlib's few
    // bytes of its own and a name of at most 79 bytes.
    constexpr size_t kCompressedLimit = kColourProfileLimit + 1024;
    uint64_t offset = 8;
    int imageComponents = 0;
    std::array<uint8_t, 8> header{};
    while (source.read(offset, 8, header.data())) {
        const uint32_t length = BigEndian32(header.data());
        const uint64_t data = offset + 8;
        if (std::memcmp(header.data() + 4, "IDAT", 4) == 0 ||
            std::memcmp(header.data() + 4, "IEND", 4) == 0 || length > 0x7FFFFFFFu) {
            break;
        }
        if (std::memcmp(header.data() + 4, "IHDR", 4) == 0 && length >= 13) {
            std::array<uint8_t, 13> fields{};
            if (source.read(data, fields.size(), fields.data())) {
                const uint8_t colourType = fields[9];
                imageComponents = colourType == 0 || colourType == 4 ? 1 : 3;
            }
        }
        if (std::memcmp(header.data() + 4, "iCCP", 4) == 0) {
            if (length > kCompressedLimit) {
                return Problem(kTooLarge);
            }
            std::vector<uint8_t> chunk(length);
            if (!source.read(data, length, chunk.data())) {
                return Problem(kCutShort);
            }
            // A name of 1 to 79 bytes, its NUL, the method.
            const auto nameEnd = chunk.begin() + std::ptrdiff_t(std::min<size_t>(80, chunk.size()));
            const auto nul = std::find(chunk.begin(), nameEnd, uint8_t(0));
            const size_t method = size_t(nul - chunk.begin()) + 1;
            if (nul == nameEnd || method >= chunk.size() || chunk[method] != 0) {
                return Problem("it cannot be unpacked");
            }
            std::vector<uint8_t> profile;
            bool tooLarge = false;
            if (!Inflate(chunk, method + 1, profile, tooLarge)) {
                return Problem(tooLarge ? kTooLarge : "it cannot be unpacked");
            }
            return Checked(std::move(profile), imageComponents);
        }
        offset = data + length + 4;
    }
    return {};
}

// TIFF: tag 34675 of the first image's directory, beside the photometric
// interpretation that tells the image's components.
ColourProfileFinding TiffProfile(ByteSource& source) {
    constexpr uint16_t kPhotometricTag = 262;
    constexpr uint16_t kProfileTag = 34675;
    std::array<uint8_t, 8> header{};
    if (!source.read(0, 8, header.data())) {
        return {};
    }
    const bool little = header[0] == 'I';
    const auto read16 = [little](const uint8_t* b) {
        return little ? uint16_t(b[0] | b[1] << 8) : BigEndian16(b);
    };
    const auto read32 = [little](const uint8_t* b) {
        return little ? uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                            uint32_t(b[3]) << 24
                      : BigEndian32(b);
    };
    // Big TIFF (43) is not read.
    if (read16(header.data() + 2) != 42) {
        return {};
    }
    const uint64_t directory = read32(header.data() + 4);
    std::array<uint8_t, 2> countBytes{};
    if (!source.read(directory, 2, countBytes.data())) {
        return {};
    }
    const size_t entries = read16(countBytes.data());
    std::vector<uint8_t> table(entries * kTagEntrySize);
    if (!source.read(directory + 2, table.size(), table.data())) {
        return {};
    }
    int imageComponents = 0;
    uint64_t profileOffset = 0;
    uint64_t profileLength = 0;
    bool tagged = false;
    for (size_t i = 0; i < entries; ++i) {
        const uint8_t* entry = table.data() + i * kTagEntrySize;
        const uint16_t tag = read16(entry);
        const uint16_t type = read16(entry + 2);
        const uint32_t count = read32(entry + 4);
        if (tag == kPhotometricTag && type == 3 && count == 1) {
            switch (read16(entry + 8)) {
            case 0: // white is zero
            case 1: // black is zero
                imageComponents = 1;
                break;
            case 2: // RGB
            case 3: // palette of RGB entries
            case 6: // YCbCr
                imageComponents = 3;
                break;
            case 5: // separated inks
                imageComponents = 4;
                break;
            default:
                break;
            }
        } else if (tag == kProfileTag && (type == 1 || type == 7)) {
            tagged = true;
            profileLength = count;
            // Up to four bytes are held in the entry itself.
            profileOffset = count <= 4 ? directory + 2 + i * kTagEntrySize + 8 : read32(entry + 8);
        }
    }
    if (!tagged) {
        return {};
    }
    if (profileLength > kColourProfileLimit) {
        return Problem(kTooLarge);
    }
    std::vector<uint8_t> profile(profileLength);
    if (!source.read(profileOffset, profile.size(), profile.data())) {
        return Problem(kCutShort);
    }
    return Checked(std::move(profile), imageComponents);
}

ColourProfileFinding ProfileOf(ByteSource& source) {
    std::array<uint8_t, IMAGE_SIGNATURE_LENGTH> signature{};
    if (!source.read(0, signature.size(), signature.data())) {
        return {};
    }
    switch (SniffImageFormat(reinterpret_cast<const char*>(signature.data()), signature.size())) {
    case ImageFormat::Jpeg:
        return JpegProfile(source);
    case ImageFormat::Png:
        return PngProfile(source);
    case ImageFormat::Tiff:
        return TiffProfile(source);
    default:
        // BMP and GIF hold none that is read; formats whose decoders find
        // their profiles themselves bring them along with their pixels.
        return {};
    }
}

// HEIF and WebP files: their decoders' own parsers find the profile. Its
// components are its own, as these files are always decoded to RGB; one of
// other components is left out where the page is made.
std::optional<ColourProfileFinding> DecoderProfileOf(QIODevice& device) {
    const QByteArray signature = device.peek(IMAGE_SIGNATURE_LENGTH);
    std::vector<uint8_t> profile;
    switch (SniffImageFormat(signature.constData(), static_cast<size_t>(signature.size()))) {
    case ImageFormat::Heif:
        profile = ReadHeifColourProfile(device);
        break;
    case ImageFormat::Webp:
        profile = ReadWebpColourProfile(device);
        break;
    default:
        return std::nullopt;
    }
    if (profile.empty()) {
        return ColourProfileFinding();
    }
    return Checked(std::move(profile), 0);
}

} // namespace

ColourProfileFinding ReadColourProfile(const std::string& path) {
    QFile file;
    if (OpenImageFile(QString::fromStdString(path), file) != FileOpenProblem::None) {
        return {};
    }
    if (std::optional<ColourProfileFinding> found = DecoderProfileOf(file)) {
        return std::move(*found);
    }
    file.seek(0);
    FileSource source(file);
    return ProfileOf(source);
}

ColourProfileFinding ReadColourProfile(int descriptor) {
    DescriptorSource source(descriptor);
    return ProfileOf(source);
}

ColourProfileFinding ColourProfileOfFileBytes(const uint8_t* data, size_t size) {
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    if (buffer.open(QIODevice::ReadOnly)) {
        if (std::optional<ColourProfileFinding> found = DecoderProfileOf(buffer)) {
            return std::move(*found);
        }
    }
    MemorySource source(data, size);
    return ProfileOf(source);
}

std::string ColourProfileProblem(const std::vector<uint8_t>& profile, int imageComponents,
                                 int& components) {
    components = 0;
    const size_t size = profile.size();
    if (size < kHeaderSize + 4) {
        return kCutShort;
    }
    const uint8_t* bytes = profile.data();
    if (std::memcmp(bytes + 36, "acsp", 4) != 0) {
        return "it is not an ICC profile";
    }
    const uint32_t declared = BigEndian32(bytes);
    if (declared > size) {
        return kCutShort;
    }
    if (declared != size) {
        return "its size does not match its header";
    }
    // Every tag within the profile, as a reader walks them.
    const uint32_t tags = BigEndian32(bytes + kHeaderSize);
    if (tags > (size - kHeaderSize - 4) / kTagEntrySize) {
        return "it is not an ICC profile";
    }
    for (uint32_t i = 0; i < tags; ++i) {
        const uint8_t* entry = bytes + kHeaderSize + 4 + size_t(i) * kTagEntrySize;
        const uint64_t start = BigEndian32(entry + 4);
        const uint64_t length = BigEndian32(entry + 8);
        if (start + length > size) {
            return "it is not an ICC profile";
        }
    }
    // Device links, abstract and named-colour profiles describe no image's
    // colours.
    const std::string deviceClass(reinterpret_cast<const char*>(bytes + 12), 4);
    if (deviceClass != "mntr" && deviceClass != "scnr" && deviceClass != "prtr" &&
        deviceClass != "spac") {
        return "it is not a profile of an image's colours";
    }
    const std::string space(reinterpret_cast<const char*>(bytes + 16), 4);
    const int found = space == "GRAY" ? 1 : space == "RGB " ? 3 : space == "CMYK" ? 4 : 0;
    if (found == 0) {
        return "its colours are neither grey, RGB nor CMYK";
    }
    if (imageComponents != 0 && found != imageComponents) {
        return "it is for " + std::to_string(found) +
               (found == 1 ? " colour component" : " colour components") + ", the image has " +
               std::to_string(imageComponents);
    }
    components = found;
    return {};
}

namespace {

// Whether the tag table of a profile that passed ColourProfileProblem names
// the tag.
bool HasTag(const std::vector<uint8_t>& profile, const char* signature) {
    const uint32_t tags = BigEndian32(profile.data() + kHeaderSize);
    for (uint32_t i = 0; i < tags; ++i) {
        if (std::memcmp(profile.data() + kHeaderSize + 4 + size_t(i) * kTagEntrySize, signature,
                        4) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

bool IsSrgbProfile(const std::vector<uint8_t>& profile) {
    int components = 0;
    if (!ColourProfileProblem(profile, 3, components).empty()) {
        return false;
    }
    for (const char* tag : {"rXYZ", "gXYZ", "bXYZ", "rTRC", "gTRC", "bTRC", "wtpt"}) {
        if (!HasTag(profile, tag)) {
            return false;
        }
    }
    // Judged by what the profile does, not by its name: Qt compares the
    // primaries, white point and tone curves it parses (tables that follow
    // the sRGB curve included) with those of sRGB, so any of the many sRGB
    // profiles in circulation counts and a renamed wide-gamut one does not.
    // Only matrix profiles, whose tags are checked to lie within it, are
    // given to Qt: that is what every sRGB profile is.
    const QColorSpace space = QColorSpace::fromIccProfile(
        QByteArray(reinterpret_cast<const char*>(profile.data()), qsizetype(profile.size())));
    return space.isValid() && space == QColorSpace(QColorSpace::SRgb);
}

} // namespace imaging
