#include "imaging/ImageFileOpen.h"

#include "imaging/FileReadCounts.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QFileInfo>
#endif

namespace imaging {

namespace {

constexpr int kMostDescriptorPause = 512; // milliseconds, doubling from 1

FileOpenProblem ProblemOfError(int error) {
    switch (error) {
    case EMFILE:
    case ENFILE:
        return FileOpenProblem::NoDescriptors;
    case ENOENT:
    case ENOTDIR:
        return FileOpenProblem::Missing;
    case EACCES:
    case EPERM:
        return FileOpenProblem::NoAccess;
    default:
        return FileOpenProblem::Other;
    }
}

} // namespace

FileOpenProblem OpenImageFile(const QString& path, QFile& file, int* systemError) {
    file.close();
    int error = 0;
    FileOpenProblem problem = FileOpenProblem::None;
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    int fd = -1;
    // Running out of descriptors says nothing about the file: the threads
    // that read other files give theirs back within moments, so the open is
    // tried again for about a second before it counts as failed.
    for (int pause = 1;; pause *= 2) {
        do {
            // Without O_NONBLOCK, opening a FIFO waits for a writer, forever.
            fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0 || (errno != EMFILE && errno != ENFILE) || pause > kMostDescriptorPause) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    }
    if (fd >= 0) {
        CountFileOpen();
    }
    struct stat info;
    if (fd < 0) {
        error = errno;
        problem = ProblemOfError(error);
    } else if (::fstat(fd, &info) != 0) {
        error = errno;
        problem = FileOpenProblem::Other;
    } else if (!S_ISREG(info.st_mode)) {
        problem = FileOpenProblem::NotRegularFile;
    } else {
        // Reads of a regular file block as usual from here on.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
            !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            error = errno;
            problem = FileOpenProblem::Other;
        } else {
            fd = -1; // the file owns it now
        }
    }
    if (fd >= 0) {
        ::close(fd);
    }
#else
    file.setFileName(path);
    if (QFileInfo(path).isDir()) {
        problem = FileOpenProblem::NotRegularFile;
    } else if (!file.open(QIODevice::ReadOnly)) {
        problem = file.exists() ? FileOpenProblem::NoAccess : FileOpenProblem::Missing;
    } else {
        CountFileOpen();
    }
#endif
    if (systemError) {
        *systemError = error;
    }
    return problem;
}

QString FileOpenProblemText(const QString& path) {
    QFile file;
    int error = 0;
    const FileOpenProblem problem = OpenImageFile(path, file, &error);
    return FileOpenProblemText(problem, error);
}

QString FileOpenProblemText(FileOpenProblem problem, int systemError) {
    switch (problem) {
    case FileOpenProblem::None:
        return {};
    case FileOpenProblem::Missing:
        return QStringLiteral("not found");
    case FileOpenProblem::NotRegularFile:
        return QStringLiteral("not a regular file");
    case FileOpenProblem::NoAccess:
    case FileOpenProblem::NoDescriptors:
    case FileOpenProblem::Other:
        break;
    }
    return QStringLiteral("cannot be read: ") + QString::fromLocal8Bit(std::strerror(systemError));
}

} // namespace imaging
