#pragma once

// Opening image files so that no path can stall the program: a FIFO, a device
// or a socket is refused before a byte is read from it, and opening one never
// waits for a writer.

#include <QFile>
#include <QString>

namespace imaging {

enum class FileOpenProblem {
    None,
    Missing,        // no such file, or a folder of its path is missing
    NotRegularFile, // a folder, FIFO, device or socket
    NoAccess,       // no permission to read it
    NoDescriptors,  // the process or the system has no file descriptor left
    Other,          // any other failure of the system
};

// Opens the regular file at path for reading into file (closed first). On a
// problem file stays closed and systemError, when given, holds errno.
FileOpenProblem OpenImageFile(const QString& path, QFile& file, int* systemError = nullptr);

// Why the file at path cannot be opened, with the system's reason, as shown
// beside its name ("not a regular file", "cannot be read: Permission denied");
// empty when it opens.
QString FileOpenProblemText(const QString& path);

// The same for a problem OpenImageFile already met, with its systemError.
QString FileOpenProblemText(FileOpenProblem problem, int systemError);

} // namespace imaging
