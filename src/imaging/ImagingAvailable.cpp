#include "imaging/ImagingAvailable.h"

#include <QImageReader>

namespace imaging {

bool ImagingAvailable() {
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    for (const char* format : {"jpeg", "png", "bmp", "gif"}) {
        if (!formats.contains(format)) {
            return false;
        }
    }
    return true;
}

} // namespace imaging
