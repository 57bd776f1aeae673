#include "settings/DirectoryPath.h"

#include <QDir>
#include <QFileInfo>

QString AppendBackslash(const QString& path) {
    // Qt paths may carry "/" on every platform, so either form counts as the end.
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')) || path.endsWith(QDir::separator())) {
        return path;
    }
    return path + QDir::separator();
}

bool IsExistingDirectory(const QString& path) {
    const QString withSeparator = AppendBackslash(path);
    return !withSeparator.isEmpty() && QFileInfo(withSeparator).isDir();
}
