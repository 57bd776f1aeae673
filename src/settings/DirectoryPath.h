#pragma once

#include <QString>

// The path with the platform's separator at its end: an empty path and a path
// that already ends in a separator come back unchanged.
QString AppendBackslash(const QString& path);

// True when the path names an existing directory.
bool IsExistingDirectory(const QString& path);
