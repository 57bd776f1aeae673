#include "imaging/ExifOrientation.h"

#include <cstring>

namespace imaging {

namespace {

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kShortType = 3;
constexpr std::size_t kEntrySize = 12;

// Reads the numbers of the data in its own byte order, never past its end.
struct TiffReader {
    const uint8_t* data;
    std::size_t size;
    bool bigEndian;

    bool has(std::size_t offset, std::size_t count) const {
        return offset <= size && count <= size - offset;
    }
    uint16_t u16(std::size_t offset) const {
        const uint8_t* p = data + offset;
        return bigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
    }
    uint32_t u32(std::size_t offset) const {
        const uint8_t* p = data + offset;
        return bigEndian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                         : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
};

} // namespace

int TiffOrientation(const uint8_t* data, std::size_t size) {
    if (data == nullptr || size < 8) {
        return kUprightOrientation;
    }
    TiffReader tiff{data, size, false};
    if (std::memcmp(data, "MM", 2) == 0) {
        tiff.bigEndian = true;
    } else if (std::memcmp(data, "II", 2) != 0) {
        return kUprightOrientation;
    }
    if (tiff.u16(2) != 42) {
        return kUprightOrientation;
    }
    const std::size_t directory = tiff.u32(4);
    if (directory < 8 || !tiff.has(directory, 2)) {
        return kUprightOrientation;
    }
    const std::size_t entries = tiff.u16(directory);
    // A directory cut short keeps the entries that are whole.
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t entry = directory + 2 + i * kEntrySize;
        if (!tiff.has(entry, kEntrySize)) {
            break;
        }
        if (tiff.u16(entry) != kOrientationTag) {
            continue;
        }
        // One short number, held in the first two bytes of the value field.
        if (tiff.u16(entry + 2) != kShortType || tiff.u32(entry + 4) != 1) {
            return kUprightOrientation;
        }
        const int value = tiff.u16(entry + 8);
        return value >= 1 && value <= 8 ? value : kUprightOrientation;
    }
    return kUprightOrientation;
}

int ExifOrientation(const uint8_t* payload, std::size_t size) {
    static constexpr uint8_t header[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (payload == nullptr || size < sizeof header ||
        std::memcmp(payload, header, sizeof header) != 0) {
        return kUprightOrientation;
    }
    return TiffOrientation(payload + sizeof header, size - sizeof header);
}

namespace {

// Every orientation as a quarter-turn count and a mirror: the stored picture
// is mirrored left to right first, then turned clockwise that many times.
struct TurnAndMirror {
    int quarters;
    bool mirror;
};

constexpr TurnAndMirror kOrientations[8] = {
    {0, false}, {0, true}, {2, false}, {2, true}, {3, true}, {1, false}, {1, true}, {3, false},
};

int OrientationOf(TurnAndMirror edit) {
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const TurnAndMirror& known = kOrientations[orientation - 1];
        if (known.quarters == edit.quarters && known.mirror == edit.mirror) {
            return orientation;
        }
    }
    return kUprightOrientation;
}

} // namespace

int ComposeOrientation(int orientation, int turn, bool mirror) {
    const TurnAndMirror stored =
        orientation >= 1 && orientation <= 8 ? kOrientations[orientation - 1] : TurnAndMirror{};
    const int quarters = ((turn / 90) % 4 + 4) % 4;
    // A mirror after a turn is the opposite turn after the mirror.
    const int storedQuarters = mirror ? 4 - stored.quarters : stored.quarters;
    return OrientationOf({(quarters + storedQuarters) % 4, stored.mirror != mirror});
}

} // namespace imaging
