#pragma once

// Whole files in and out for the Qt tests, as FileContents.h: a file that
// cannot be read or written fails the current test, naming the file.

#include "Pixels.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <ostream>
#include <string>

// Lets failures show texts as text.
void PrintTo(const QString& text, std::ostream* out);

namespace testsupport {

QByteArray ReadFile(const QString& path);
bool WriteFile(const QString& path, const QByteArray& bytes);
// The names in the folder, hidden ones included, sorted.
QStringList FolderEntries(const QString& folder);
// The same without the folders in it: the files a run left there.
QStringList FileEntries(const QString& folder);

// Writes the bytes to a file named `name` in `dir` and returns its path.
std::string WriteFileInto(const QTemporaryDir& dir, const char* name, const QByteArray& bytes);
std::string WriteFileInto(const QTemporaryDir& dir, const char* name, const Bytes& bytes);

} // namespace testsupport
