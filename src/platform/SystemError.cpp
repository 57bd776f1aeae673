#include "platform/SystemError.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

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
    QFile file(path);
    if (info.exists()) {
        // Append leaves the user's file as it is.
        return file.open(QIODevice::WriteOnly | QIODevice::Append) ? QString() : file.errorString();
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        return file.errorString();
    }
    file.close();
    file.remove();
    return {};
}

} // namespace platform
