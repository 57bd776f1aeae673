#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/stat.h>
#endif

namespace platform {

namespace {

QString WithoutTrailingSeparator(QString path) {
    while (path.size() > 1 &&
           (path.endsWith(QLatin1Char('/')) || path.endsWith(QDir::separator()))) {
        path.chop(1);
    }
    return path;
}

} // namespace

QString DesktopFolder() {
    return WithoutTrailingSeparator(
        QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}

QString ProgramFolder() {
    if (QCoreApplication::instance() != nullptr) {
        return WithoutTrailingSeparator(QCoreApplication::applicationDirPath());
    }
    // Before (or without) an application object, ask the kernel; empty where
    // there is no /proc.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    const QString target = self.canonicalFilePath();
    if (target.isEmpty()) {
        return {};
    }
    return WithoutTrailingSeparator(QFileInfo(target).absolutePath());
}

QString UserConfigFolder() {
    // Built from the generic location rather than the application's own, so
    // that the window program and the command line share one folder whatever
    // their application names.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty()) {
        return {};
    }
    return WithoutTrailingSeparator(base) + QStringLiteral("/duzere");
}

std::optional<FileIdentity> FileIdentityOf(const QString& path) {
#if defined(__unix__) || defined(__APPLE__)
    struct stat status {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
#else
    Q_UNUSED(path);
    return std::nullopt;
#endif
}

} // namespace platform
