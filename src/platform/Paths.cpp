#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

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

} // namespace platform
