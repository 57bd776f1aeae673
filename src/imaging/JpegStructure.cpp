#include "imaging/JpegStructure.h"

#include "imaging/ImageStructureCheck.h"

#include <QFile>
#include <QFileInfo>

namespace imaging {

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
    return !bytes.isEmpty() &&
           IsCompleteJpeg(reinterpret_cast<const unsigned char*>(bytes.constData()),
                          static_cast<std::size_t>(bytes.size()));
}

} // namespace imaging
