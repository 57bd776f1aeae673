/*
 * Finds the orientation of a TIFF or PNG by reading a few small pieces of a seekable device, and
 * leaves the parsing of the tag to TiffOrientation. ReadFileOrientation picks the way by format
 * and puts the device back afterwards, since the reads in between move its position. A piece that
 * cannot be read whole gives the upright orientation.
 */
#include "imaging/FileOrientation.h"

#include "imaging/ExifOrientation.h"
#include "pdfwriter/ImageFileStructure.h"

#include <QByteArray>
#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace imaging {

namespace {

constexpr qint64 kEntrySize = 12;
// Entries are sorted by tag, and the orientation (274) comes early.
constexpr qint64 kMostEntriesRead = 4096;

// The length is taken from the size rather than added to the offset, so a huge offset cannot
// overflow the sum. A length beyond the device's size makes the right side negative and is refused
// too. A short read counts as a failure.
bool ReadAt(QIODevice& device, qint64 at, char* data, qint64 length) {
    return at >= 0 && at <= device.size() - length && device.seek(at) &&
           device.read(data, length) == length;
}

// The first directory of the TIFF, copied behind a header of its own that
// points at it, for the reader of TIFF-structured data in memory.
int TiffFileOrientation(QIODevice& device) {
    char header[8];
    if (!ReadAt(device, 0, header, 8)) {
        return kUprightOrientation;
    }
    // One letter settles the byte order here; TiffOrientation checks the full mark and the 42 on
    // the copied header.
    const bool big = header[0] == 'M';
    const auto* h = reinterpret_cast<const uchar*>(header);
    const quint32 directory =
        big ? qFromBigEndian<quint32>(h + 4) : qFromLittleEndian<quint32>(h + 4);
    char count[2];
    if (!ReadAt(device, directory, count, 2)) {
        return kUprightOrientation;
    }
    const auto* c = reinterpret_cast<const uchar*>(count);
    const qint64 entries = std::min<qint64>(
        big ? qFromBigEndian<quint16>(c) : qFromLittleEndian<quint16>(c), kMostEntriesRead);
    // A directory cut short by the file's end keeps the entries that are whole.
    const qint64 available = std::max<qint64>(device.size() - directory - 2, 0);
    // Rounded down to whole entries: with 5 claimed and 30 bytes left, min(60, 24) copies two.
    const qint64 length = std::min(entries * kEntrySize, available / kEntrySize * kEntrySize);
    QByteArray copy(8 + 2 + length, '\0');
    std::memcpy(copy.data(), header, 4);
    // In the copy the directory directly follows the 8-byte header, wherever it lies in the file.
    // The offset must be written in the file's own byte order, as TiffOrientation reads it.
    const quint32 first = 8;
    if (big) {
        qToBigEndian(first, copy.data() + 4);
    } else {
        qToLittleEndian(first, copy.data() + 4);
    }
    // The count stays as the file claims it, even above the entries copied: TiffOrientation stops
    // at the end of the copy.
    std::memcpy(copy.data() + 8, count, 2);
    if (length > 0 && !ReadAt(device, directory + 2, copy.data() + 10, length)) {
        return kUprightOrientation;
    }
    return TiffOrientation(reinterpret_cast<const uint8_t*>(copy.constData()),
                           static_cast<std::size_t>(copy.size()));
}

// The eXIf chunk before the image data, if any.
int PngFileOrientation(QIODevice& device) {
    using namespace imagefile;
    int orientation = kUprightOrientation;
    const auto size = static_cast<uint64_t>(std::max<qint64>(device.size(), 0));
    WalkPngChunkHeaders(
        size, kPngSignature.size(), PngChunkBounds::Data,
        [&device](uint64_t at, uint8_t* bytes) {
            return ReadAt(device, static_cast<qint64>(at), reinterpret_cast<char*>(bytes),
                          kPngChunkHeader);
        },
        [&](const PngChunk& chunk) {
            if (chunk.type() == "IDAT") {
                return false;
            }
            if (chunk.type() != "eXIf") {
                return true;
            }
            // A longer chunk is cut, not refused; a directory that starts beyond the cut gives
            // upright.
            const qint64 length = std::min<qint64>(chunk.length, kMostExifBytes);
            QByteArray payload(length, '\0');
            if (ReadAt(device, static_cast<qint64>(chunk.dataOffset()), payload.data(), length)) {
                orientation = TiffOrientation(reinterpret_cast<const uint8_t*>(payload.constData()),
                                              static_cast<std::size_t>(length));
            }
            return false;
        });
    return orientation;
}

} // namespace

int ReadFileOrientation(QIODevice& device, ImageFormat format) {
    if (device.isSequential() || (format != ImageFormat::Tiff && format != ImageFormat::Png)) {
        return kUprightOrientation;
    }
    const qint64 start = device.pos();
    const int orientation =
        format == ImageFormat::Tiff ? TiffFileOrientation(device) : PngFileOrientation(device);
    device.seek(start);
    return orientation;
}

} // namespace imaging
