/*
 * Checks, without decoding, that the first image of a BMP, GIF or TIFF file lies within the file.
 * CheckImageStructure picks the check for the format, and the checks read through one Reader by
 * absolute offset, so a truncated file shows itself as a failed read or as an end beyond the
 * file's size. Other formats pass unexamined. The device's position is restored at the end,
 * whatever the result.
 */
#include "imaging/ImageStructureCheck.h"

#include "imaging/ImagingStatus.h"

#include <QtEndian>
#include <cstdint>
#include <vector>

namespace imaging {

namespace {

// Reads from a device by absolute offsets, failing past its end.
class Reader {
  public:
    explicit Reader(QIODevice& device) : m_device(device), m_size(device.size()) {}

    qint64 size() const { return m_size; }

    bool read(qint64 at, char* data, qint64 length) {
        if (at < 0 || length < 0 || at + length > m_size || !m_device.seek(at)) {
            return false;
        }
        return m_device.read(data, length) == length;
    }

    bool u8(qint64 at, unsigned& value) {
        uchar b;
        if (!read(at, reinterpret_cast<char*>(&b), 1)) {
            return false;
        }
        value = b;
        return true;
    }

    // Little-endian unless told otherwise, as BMP and GIF store their numbers; CheckTiff passes
    // the order its file declares.
    bool u16(qint64 at, unsigned& value, bool bigEndian = false) {
        uchar b[2];
        if (!read(at, reinterpret_cast<char*>(b), 2)) {
            return false;
        }
        value = bigEndian ? qFromBigEndian<quint16>(b) : qFromLittleEndian<quint16>(b);
        return true;
    }

    bool u32(qint64 at, quint32& value, bool bigEndian = false) {
        uchar b[4];
        if (!read(at, reinterpret_cast<char*>(b), 4)) {
            return false;
        }
        value = bigEndian ? qFromBigEndian<quint32>(b) : qFromLittleEndian<quint32>(b);
        return true;
    }

  private:
    QIODevice& m_device;
    qint64 m_size;
};

// Run-length data must reach its end-of-bitmap code inside the file.
bool RleReachesEnd(Reader& r, qint64 at, bool fourBits) {
    // The data comes in pairs. A count above 0 is a run and takes just its pair; after a count of
    // 0 the code means end of line (0), end of bitmap (1), a move with two more bytes (2) or that
    // many literal pixels. The position grows with each pair, so the loop ends at the latest where
    // the file does.
    unsigned count, code;
    while (r.u8(at, count) && r.u8(at + 1, code)) {
        at += 2;
        if (count > 0) {
            continue;
        }
        if (code == 1) {
            return true;
        }
        if (code == 0) {
            continue;
        }
        if (code == 2) {
            at += 2;
            continue;
        }
        // Literal pixels are padded to an even number of bytes. Five of them take 3 bytes at four
        // bits, padded to 4, or 5 bytes at eight bits, padded to 6.
        qint64 bytes = fourBits ? (code + 1) / 2 : code;
        at += bytes + (bytes & 1);
    }
    return false;
}

int CheckBmp(Reader& r) {
    quint32 offBits, headerSize;
    if (!r.u32(10, offBits) || !r.u32(14, headerSize)) {
        return IMAGING_UNKNOWN_FORMAT;
    }
    qint64 width, height;
    unsigned bpp;
    quint32 compression = 0;
    // The 12-byte header has unsigned 16-bit sides and no compression field, so compression keeps
    // its 0.
    if (headerSize == 12) {
        unsigned w, h;
        if (!r.u16(18, w) || !r.u16(20, h) || !r.u16(24, bpp)) {
            return IMAGING_UNKNOWN_FORMAT;
        }
        width = w;
        height = h;
    } else {
        quint32 w, h;
        if (!r.u32(18, w) || !r.u32(22, h) || !r.u16(28, bpp) || !r.u32(30, compression)) {
            return IMAGING_UNKNOWN_FORMAT;
        }
        width = static_cast<qint32>(w);
        height = static_cast<qint32>(h);
    }
    // A negative height means rows stored from the top; the most negative
    // one has no positive counterpart and is damage.
    if (width <= 0 || height == 0 || height == INT32_MIN) {
        return IMAGING_UNKNOWN_FORMAT;
    }
    switch (compression) {
    case 0: // plain rows
    case 3: // bit fields
    case 6: {
        const qint64 rows = height < 0 ? -height : height;
        // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
        // words, hence 16 bytes.
        const qint64 stride = (width * bpp + 31) / 32 * 4;
        // Each factor is checked against the file first, so that the product
        // of a huge claim cannot overflow.
        if (stride > r.size() || rows > r.size()) {
            return IMAGING_UNKNOWN_FORMAT;
        }
        return qint64(offBits) + stride * rows <= r.size() ? IMAGING_OK : IMAGING_UNKNOWN_FORMAT;
    }
    case 1:
    case 2:
        return RleReachesEnd(r, offBits, compression == 2) ? IMAGING_OK : IMAGING_UNKNOWN_FORMAT;
    default:
        return IMAGING_UNKNOWN_FORMAT;
    }
}

// Walks the blocks up to the end of the first image's data.
int CheckGif(Reader& r) {
    unsigned screenWidth, screenHeight, flags;
    if (!r.u16(6, screenWidth) || !r.u16(8, screenHeight) || !r.u8(10, flags)) {
        return IMAGING_UNKNOWN_FORMAT;
    }
    // The 6-byte signature and the 7-byte screen descriptor end here. The colour table that may
    // follow has 2 to 256 entries of three bytes, so low flag bits of 7 skip 768 bytes.
    qint64 at = 13;
    if (flags & 0x80) {
        at += 3 * (qint64(2) << (flags & 7));
    }
    // Moves the shared position past a chain of length-prefixed blocks and its closing zero
    // length. False means that the file ended first.
    auto skipSubBlocks = [&]() {
        unsigned length;
        while (r.u8(at, length)) {
            ++at;
            if (length == 0) {
                return true;
            }
            at += length;
        }
        return false;
    };
    unsigned block;
    while (r.u8(at, block)) {
        // An extension: its introducer and label take two bytes, and sub-blocks follow.
        if (block == 0x21) {
            at += 2;
            if (!skipSubBlocks()) {
                return IMAGING_UNKNOWN_FORMAT;
            }
        } else if (block == 0x2C) {
            unsigned imageFlags;
            // The flags come after the separator byte and four 16-bit numbers for position and
            // size.
            if (!r.u8(at + 9, imageFlags)) {
                return IMAGING_UNKNOWN_FORMAT;
            }
            at += 10;
            if (imageFlags & 0x80) {
                at += 3 * (qint64(2) << (imageFlags & 7));
            }
            at += 1; // LZW code size
            // The answer is given at the first image; later frames are not looked at.
            return skipSubBlocks() ? IMAGING_OK : IMAGING_UNKNOWN_FORMAT;
        } else {
            return IMAGING_UNKNOWN_FORMAT; // the trailer, or junk, before any image
        }
    }
    return IMAGING_UNKNOWN_FORMAT;
}

// The strips or tiles of the first directory must lie within the file.
int CheckTiff(Reader& r) {
    char order[4];
    if (!r.read(0, order, 4)) {
        return IMAGING_UNKNOWN_FORMAT;
    }
    const bool big = order[0] == 'M';
    unsigned version = 0;
    if (!r.u16(2, version, big)) {
        return IMAGING_UNKNOWN_FORMAT;
    }
    if (version != 42) {
        return IMAGING_OK; // big TIFF: left to the reader
    }
    quint32 directory;
    unsigned entries;
    if (!r.u32(4, directory, big) || !r.u16(directory, entries, big)) {
        return IMAGING_UNKNOWN_FORMAT;
    }
    std::vector<quint32> offsets, counts;
    // Reads the values of one directory entry, 16-bit (type 3) or 32-bit (type 4). The count is
    // held against the file size before resize, so that a damaged count cannot ask for memory out
    // of proportion to the file.
    auto readArray = [&](qint64 entry, std::vector<quint32>& values) {
        unsigned type;
        quint32 n, inlineOrOffset;
        if (!r.u16(entry + 2, type, big) || !r.u32(entry + 4, n, big) ||
            !r.u32(entry + 8, inlineOrOffset, big) || (type != 3 && type != 4) ||
            n > r.size() / 2) {
            return false;
        }
        const qint64 size = type == 3 ? 2 : 4;
        // Values of four bytes or less in total stand in the entry itself: two 16-bit values are
        // inline, two 32-bit values lie at the offset.
        const qint64 at = n * size <= 4 ? entry + 8 : inlineOrOffset;
        values.resize(n);
        for (quint32 i = 0; i < n; ++i) {
            if (type == 3) {
                unsigned v;
                if (!r.u16(at + 2 * i, v, big)) {
                    return false;
                }
                values[i] = v;
            } else if (!r.u32(at + 4 * i, values[i], big)) {
                return false;
            }
        }
        return true;
    };
    for (unsigned i = 0; i < entries; ++i) {
        // Entries of 12 bytes follow a 2-byte count, so with the directory at 8 the second entry
        // starts at 22.
        const qint64 entry = qint64(directory) + 2 + 12 * i;
        unsigned tag;
        if (!r.u16(entry, tag, big)) {
            return IMAGING_UNKNOWN_FORMAT;
        }
        // Strips (273) and tiles (324) share one list, as do their byte counts (279 and 325)
        // below.
        if ((tag == 273 || tag == 324) && !readArray(entry, offsets)) {
            return IMAGING_UNKNOWN_FORMAT;
        }
        if ((tag == 279 || tag == 325) && !readArray(entry, counts)) {
            return IMAGING_UNKNOWN_FORMAT;
        }
    }
    if (offsets.empty()) {
        return IMAGING_UNKNOWN_FORMAT;
    }
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        // An offset without a matching count must still have one byte inside the file. The sum is
        // taken in 64 bits, so that two large 32-bit values cannot wrap round to a small end.
        const qint64 end = qint64(offsets[i]) + (i < counts.size() ? counts[i] : 1);
        if (end > r.size()) {
            return IMAGING_UNKNOWN_FORMAT;
        }
    }
    return IMAGING_OK;
}

} // namespace

int CheckImageStructure(QIODevice& device, ImageFormat format) {
    // A sequential device cannot seek, so it passes unchecked.
    if (device.isSequential()) {
        return IMAGING_OK;
    }
    const qint64 start = device.pos();
    Reader reader(device);
    int status = IMAGING_OK;
    switch (format) {
    case ImageFormat::Bmp:
        status = CheckBmp(reader);
        break;
    case ImageFormat::Gif:
        status = CheckGif(reader);
        break;
    case ImageFormat::Tiff:
        status = CheckTiff(reader);
        break;
    default:
        break;
    }
    // Puts the device back where the caller had it, as the checks seek freely.
    device.seek(start);
    return status;
}

} // namespace imaging
