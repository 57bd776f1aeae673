/*
 * Turns the paths of a drop into the files to add, and answers small naming and size questions
 * about it. ExpandFolders walks the dropped paths in order, passes files through and hands folders
 * to one Expander, which recurses and appends to a single shared result. On Unix the Expander
 * reads names as raw bytes, elsewhere it goes through QDir. Both forms keep the folders now being
 * expanded in a set, so that links cannot make the recursion endless.
 */
#include "filelist/DroppedFiles.h"

#include "filelist/FileItem.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <utility>
#endif

QStringList SplitDroppedText(const QString& text) {
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString FileExtension(const QString& path) {
    // Only the name is searched, so a point in a folder's name does not count. "scan.tar.gz" gives
    // "gz", and "notes.v2 final" gives nothing because of its blank.
    const QString name = FileNamePart(path);
    const qsizetype lastPoint = name.lastIndexOf(QLatin1Char('.'));
    if (lastPoint < 0) {
        return {};
    }
    const QString extension = name.mid(lastPoint + 1);
    return extension.contains(QLatin1Char(' ')) ? QString() : extension;
}

QString FileNameWithoutExtension(const QString& path) {
    QString name = FileNamePart(path);
    if (!name.contains(QLatin1Char('.'))) {
        return name;
    }
    return name.remove(QLatin1Char('.') + FileExtension(path));
}

QString SuggestedPdfName(const QStringList& droppedPaths, int64_t addedCount) {
    if (addedCount != 0 || droppedPaths.size() != 1) {
        return {};
    }
    const QString& path = droppedPaths.front();
    if (QFileInfo(path).isDir()) {
        // Trailing separators go first, since FileNamePart would find nothing after them:
        // "/data/scans//" becomes "/data/scans" and gives "scans.pdf". A point in the folder's
        // name is kept.
        QString folder = path;
        while (folder.size() > 1 && (folder.endsWith('/') || folder.endsWith(QDir::separator()))) {
            folder.chop(1);
        }
        return FileNamePart(folder) + QStringLiteral(".pdf");
    }
    return FileNameWithoutExtension(path) + QStringLiteral(".pdf");
}

int ThumbnailSize(int64_t thumbSize) {
    switch (thumbSize) {
    case 2:
        return 300;
    case 3:
        return 400;
    // Every other value, 1 and out-of-range ones included, gets the smallest box.
    default:
        return 250;
    }
}

namespace {

QString JoinPath(const QString& folder, const QString& name) {
    return folder.endsWith(QDir::separator()) || folder.endsWith('/') ? folder + name
                                                                      : folder + '/' + name;
}

#ifdef Q_OS_UNIX

struct Expander {
    bool includeSubFolders;
    FolderExpansion result;
    // Folders being expanded, by device and inode: a link back into one of
    // them is not followed again, so that the expansion ends. Unlike a real
    // path, these come from one stat of the folder, however deep it lies.
    std::set<std::pair<dev_t, ino_t>> foldersInProgress;

    void unusable(const QString& path, const QString& note) {
        result.unusableNames.append(path);
        result.unusableNotes.append(note);
    }

    void expand(const QString& folder) {
        const QByteArray encodedFolder = QFile::encodeName(folder);
        struct stat info;
        if (stat(encodedFolder.constData(), &info) != 0) {
            unusable(folder, FolderNote(errno));
            return;
        }
        const std::pair<dev_t, ino_t> identity{info.st_dev, info.st_ino};
        // stat follows links, so a link carries the identity of its target. A folder that is
        // already being expanded further up is left out without a note.
        if (!foldersInProgress.insert(identity).second) {
            return;
        }
        expandListed(folder, encodedFolder);
        // Taken out again so that only enclosing folders are blocked: two sibling links to one
        // folder are both expanded.
        foldersInProgress.erase(identity);
    }

    static QString FolderNote(int error) {
        return QStringLiteral("folder cannot be read: ") +
               QString::fromLocal8Bit(std::strerror(error));
    }

    void expandListed(const QString& folder, const QByteArray& encodedFolder) {
        DIR* dir = opendir(encodedFolder.constData());
        if (!dir) {
            unusable(folder, FolderNote(errno));
            return;
        }
        // Directory order is arbitrary; name order makes a drop repeatable.
        std::vector<std::string> names;
        // readdir returns null both at the end and on failure, and only errno tells the two apart,
        // so it must start at zero.
        errno = 0;
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        // Saved before closedir, which may overwrite errno. After a failure the names read so far
        // are still used.
        const int listingError = errno;
        closedir(dir);
        if (listingError != 0) {
            unusable(folder, FolderNote(listingError));
        }
        std::sort(names.begin(), names.end());

        for (const std::string& name : names) {
            // A new decoder for each name keeps one bad name from marking the next, and Stateless
            // makes a sequence cut off at the name's end an error.
            QStringDecoder strictUtf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString decoded = strictUtf8(QByteArrayView(name.data(), qsizetype(name.size())));
            const QString path = JoinPath(folder, decoded);
            if (strictUtf8.hasError()) {
                unusable(path, NotTextNameNote());
                continue;
            }
            struct stat info;
            // Built from the bytes that readdir gave, not from the decoded text, so that it names
            // exactly the listed entry.
            const QByteArray encodedPath = encodedFolder + '/' + QByteArray::fromStdString(name);
            if (stat(encodedPath.constData(), &info) != 0) {
                if (errno == ENOENT) {
                    result.paths.append(path); // a dangling link: listed, found missing later
                } else {
                    unusable(path, QStringLiteral("cannot be read: ") +
                                       QString::fromLocal8Bit(std::strerror(errno)));
                }
            } else if (S_ISDIR(info.st_mode)) {
                if (includeSubFolders) {
                    expand(path);
                }
            } else if (S_ISREG(info.st_mode)) {
                result.paths.append(path);
            }
            // Devices, pipes and sockets are not image files, and reading a
            // pipe could block the program.
        }
    }
};

#else

struct Expander {
    bool includeSubFolders;
    FolderExpansion result;
    QSet<QString> foldersInProgress;

    void expand(const QString& folder) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        // canonicalFilePath resolves links and is empty for a folder that does not exist.
        if (canonical.isEmpty() || foldersInProgress.contains(canonical)) {
            return;
        }
        foldersInProgress.insert(canonical);
        QDir dir(folder);
        const QFileInfoList entries = dir.entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& entry : entries) {
            const QString path = JoinPath(folder, entry.fileName());
            if (entry.isDir()) {
                if (includeSubFolders) {
                    expand(path);
                }
            } else {
                result.paths.append(path);
            }
        }
        foldersInProgress.remove(canonical);
    }
};

#endif

} // namespace

QString NotTextNameNote() {
    return QStringLiteral("name is not valid UTF-8");
}

FolderExpansion ExpandFolders(const QStringList& droppedPaths, bool includeSubFolders) {
    Expander expander{includeSubFolders, {}, {}};
    for (const QString& path : droppedPaths) {
        // includeSubFolders does not matter at this level: a dropped folder is opened either way.
        // A path that does not exist is no folder and stays in the result as it was dropped.
        if (QFileInfo(path).isDir()) {
            expander.expand(path);
        } else {
            expander.result.paths.append(path);
        }
    }
    return expander.result;
}
