#include "platform/SystemError.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace platform {

QString SystemErrorText(int errorNumber) {
    if (errorNumber == 0) {
        return {};
    }
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

QString FileCreationProblem(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir()) {
        return SystemErrorText(EISDIR);
    }
    if (info.isSymLink() || (info.exists() && !info.isFile())) {
        return {};
    }
    if (info.exists()) {
        // Asked, not opened: opening it would create it again if another run
        // removed it meanwhile.
        const QByteArray name = QFile::encodeName(info.absoluteFilePath());
        return ::access(name.constData(), W_OK) == 0 ? QString() : SystemErrorText(errno);
    }
    // A file of its own in the same folder, never one of the PDF's name: that
    // one would look, to another run writing the same PDF, like a PDF that
    // appeared while it was built.
    QTemporaryFile probe(info.absolutePath() + QStringLiteral("/.duzere-XXXXXX"));
    if (!probe.open()) {
        const QFileInfo folder(info.absolutePath());
        if (!folder.exists()) {
            return SystemErrorText(ENOENT);
        }
        return probe.errorString();
    }
    return {};
}

} // namespace platform
