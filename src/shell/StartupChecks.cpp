#include "shell/StartupChecks.h"

#include "platform/ProgramTitle.h"

#include <QImageReader>
#include <QMessageBox>

bool ImagingAvailable() {
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    for (const char* format : {"jpeg", "png", "bmp", "gif"}) {
        if (!formats.contains(format)) {
            return false;
        }
    }
    return true;
}

bool StartupChecks() {
    if (ImagingAvailable()) {
        return true;
    }
    // No main window exists yet: the box has no owner.
    QMessageBox::critical(nullptr, ProgramTitle(), QStringLiteral("GDI+ initialization error."));
    return false;
}
