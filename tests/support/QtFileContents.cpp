/*
 * Reads, writes and lists files through Qt, turning a failed read or write into a failure of the
 * current test with an empty or false result.
 */
#include "QtFileContents.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

// gtest finds this function through the namespace of its argument, so it must stand in the global
// namespace, where QString is, and not in testsupport.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace testsupport {

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString() << ": "
                      << file.errorString().toStdString();
        return {};
    }
    return file.readAll();
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // QFile buffers what it writes, so without the flush an error such as a full disk could go
    // unnoticed until the file closes.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        ADD_FAILURE() << "cannot write " << path.toStdString() << ": "
                      << file.errorString().toStdString();
        return false;
    }
    return true;
}

QStringList FolderEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

QStringList FileEntries(const QString& folder) {
    // The System filter adds entries such as sockets and pipes, which Qt otherwise leaves out.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

std::string WriteFileInto(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
    const QString path = dir.filePath(QString::fromUtf8(name));
    // A failed write has already failed the test, so the path is returned either way.
    WriteFile(path, bytes);
    return path.toStdString();
}

std::string WriteFileInto(const QTemporaryDir& dir, const char* name, const Bytes& bytes) {
    return WriteFileInto(dir, name,
                         QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                    static_cast<qsizetype>(bytes.size())));
}

} // namespace testsupport
