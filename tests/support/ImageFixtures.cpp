/*
 * Builds little-endian TIFF files and noise images in memory, and converts between the two byte
 * array types. MakeTiffPages extends the file of MakeTiff by patching copies of its directory, so
 * the two must agree on the number and order of the entries.
 */
#include "ImageFixtures.h"

#include "QtFileContents.h"
#include "TestData.h"

#include <QtEndian>

namespace testsupport {

QByteArray ReadImagingFixture(const std::string& name) {
    return ReadFile(QString::fromStdString(ImagingFixture(name)));
}

QByteArray AsQByteArray(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

Bytes AsBytes(const QByteArray& bytes) {
    return Bytes(bytes.begin(), bytes.end());
}

QByteArray Le16(uint16_t value) {
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray Le32(uint32_t value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray MakeTiff(uint32_t width, uint32_t height, uint32_t nextDirectory) {
    // The strip starts right after the directory: 8 + 2 + 9 * 12 + 4 = 122.
    const uint32_t entries = 9, directory = 8, data = directory + 2 + entries * 12 + 4;
    QByteArray tiff = QByteArray("II*\0", 4) + Le32(directory) + Le16(entries);
    const auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
        // Twelve bytes an entry, with a count of 1. A 16-bit value (type 3) fills the first half
        // of the value field and zeros the rest. TIFF wants the entries in ascending order of tag.
        tiff += Le16(tag) + Le16(type) + Le32(1) +
                (type == 3 ? Le16(uint16_t(value)) + Le16(0) : Le32(value));
    };
    entry(256, 4, width);
    entry(257, 4, height);
    entry(258, 3, 8);
    entry(259, 3, 1);
    entry(262, 3, 1);
    entry(273, 4, data);
    entry(277, 3, 1);
    entry(278, 4, height);
    entry(279, 4, width * height);
    tiff += Le32(nextDirectory);
    const qsizetype pixels = qsizetype(width) * height;
    // Up to 65536 pixels the strip is complete, mid-grey; beyond that 16 bytes stand in for it.
    tiff += QByteArray(pixels <= 65536 ? pixels : 16, '\x80');
    return tiff;
}

QByteArray MakeTiffPages(uint32_t width, uint32_t height, int pages, uint32_t lastLink,
                         uint32_t (*widthOf)(int page)) {
    constexpr qsizetype directory = 8, entries = 9, length = 2 + entries * 12 + 4;
    QByteArray tiff = MakeTiff(width, height, 0);
    const QByteArray first = tiff.mid(directory, length);
    auto setLink = [&tiff](qsizetype at, uint32_t link) {
        // The link is the last four bytes of a directory, 110 bytes into its 114.
        tiff.replace(at + length - 4, 4, Le32(link));
    };
    qsizetype previous = directory;
    for (int page = 1; page < pages; ++page) {
        const auto at = tiff.size();
        // The new directory goes at the present end of the file, so the one before it is linked
        // there before the copy is appended.
        setLink(previous, uint32_t(at));
        QByteArray copy = first;
        if (widthOf) {
            const uint32_t w = widthOf(page);
            // Entry i has its value at 2 + i * 12 + 8. Entries 0, 1, 7 and 8 are width, height,
            // rows per strip and strip size; the strip's offset, entry 5, stays as it is, and so
            // the strip is shared.
            copy.replace(2 + 0 * 12 + 8, 4, Le32(w));
            copy.replace(2 + 1 * 12 + 8, 4, Le32(1));
            copy.replace(2 + 7 * 12 + 8, 4, Le32(1));
            copy.replace(2 + 8 * 12 + 8, 4, Le32(w));
        }
        tiff += copy;
        previous = at;
    }
    setLink(previous, lastLink);
    return tiff;
}

QImage NoiseImage(int width, int height, uint32_t seed, QImage::Format format) {
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // A linear congruential generator that wraps at 32 bits: the same seed gives the same
            // image. Its low bits repeat soonest, so the colours come from the upper three bytes.
            seed = seed * 1103515245u + 12345u;
            image.setPixel(x, y, qRgb(seed >> 24, (seed >> 16) & 0xff, (seed >> 8) & 0xff));
        }
    }
    return format == QImage::Format_RGB888 ? image : image.convertToFormat(format);
}

} // namespace testsupport
