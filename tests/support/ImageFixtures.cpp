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
    const uint32_t entries = 9, directory = 8, data = directory + 2 + entries * 12 + 4;
    QByteArray tiff = QByteArray("II*\0", 4) + Le32(directory) + Le16(entries);
    const auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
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
    tiff += QByteArray(pixels <= 65536 ? pixels : 16, '\x80');
    return tiff;
}

QImage NoiseImage(int width, int height, uint32_t seed, QImage::Format format) {
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            image.setPixel(x, y, qRgb(seed >> 24, (seed >> 16) & 0xff, (seed >> 8) & 0xff));
        }
    }
    return format == QImage::Format_RGB888 ? image : image.convertToFormat(format);
}

} // namespace testsupport
