#include "imaging/JpegStructure.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>

namespace imaging {

namespace {

bool IsStartOfFrame(unsigned code) {
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

bool IsRestart(unsigned code) {
    return code >= 0xD0 && code <= 0xD7;
}

// The offset of the marker that ends the entropy-coded data starting at `at`:
// a 0xFF that is not a stuffed zero, a restart marker or a fill byte; size
// when the data ends first.
std::size_t EndOfScanData(const uint8_t* data, std::size_t size, std::size_t at) {
    for (;;) {
        const void* mark = at < size ? std::memchr(data + at, 0xFF, size - at) : nullptr;
        if (mark == nullptr) {
            return size;
        }
        at = static_cast<std::size_t>(static_cast<const uint8_t*>(mark) - data);
        if (at + 1 >= size) {
            return size;
        }
        const unsigned next = data[at + 1];
        if (next == 0x00 || IsRestart(next)) {
            at += 2;
        } else if (next == 0xFF) {
            at += 1;
        } else {
            return at;
        }
    }
}

} // namespace

bool IsWholeJpeg(const uint8_t* data, std::size_t size) {
    if (data == nullptr || size < 4 || data[0] != 0xFF || data[1] != 0xD8) {
        return false;
    }
    bool frame = false;
    bool scan = false;
    std::size_t at = 2;
    for (;;) {
        if (at >= size || data[at] != 0xFF) {
            return false; // the data ended, or holds no marker where one must be
        }
        while (at < size && data[at] == 0xFF) {
            ++at; // fill bytes before a marker
        }
        if (at >= size) {
            return false;
        }
        const unsigned code = data[at++];
        if (code == 0xD9) {
            return frame && scan;
        }
        if (code == 0x01 || IsRestart(code)) {
            continue; // markers without a segment
        }
        if (code == 0x00 || code == 0xD8 || at + 2 > size) {
            return false;
        }
        const std::size_t length = (std::size_t(data[at]) << 8) | data[at + 1];
        if (length < 2 || length > size - at) {
            return false;
        }
        at += length;
        if (IsStartOfFrame(code)) {
            frame = true;
        }
        if (code == 0xDA) {
            if (!frame) {
                return false;
            }
            scan = true;
            at = EndOfScanData(data, size, at);
        }
    }
}

bool IsWholeJpegFile(const QString& path) {
    // Only a regular file: opening a pipe would wait for a writer.
    if (!QFileInfo(path).isFile()) {
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0) {
        return false;
    }
    // Read, not mapped: a file cut short by another program while mapped
    // would end this one.
    const QByteArray bytes = file.readAll();
    return !bytes.isEmpty() && IsWholeJpeg(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                           std::size_t(bytes.size()));
}

} // namespace imaging
