#include "platform/TextFileWriter.h"

#include <QSaveFile>

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

namespace platform {

namespace {

bool Fail(QSaveFile& file, QString* errorText, const QString& reason) {
    if (errorText != nullptr) {
        *errorText = reason;
    }
    file.cancelWriting();
    return false;
}

QString Reason(const QSaveFile& file, const char* fallback) {
    return file.error() != QFileDevice::NoError ? file.errorString() : QString::fromUtf8(fallback);
}

} // namespace

bool WriteTextFileAtomically(const QString& path, const QByteArray& bytes, QString* errorText) {
    QSaveFile file(path);
    // Never fall back to writing the target in place: a failure would then
    // destroy the old file.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        if (errorText != nullptr) {
            *errorText = file.errorString();
        }
        return false;
    }
    // A write that meets a full disk or a size limit can return a short count
    // without recording an error, and commit() would then keep the truncated
    // file; so every count is checked, and the buffer flushed, before commit.
    qint64 offset = 0;
    while (offset < bytes.size()) {
        const qint64 written = file.write(bytes.constData() + offset, bytes.size() - offset);
        if (written <= 0) {
            return Fail(file, errorText, Reason(file, "The file could not be written whole."));
        }
        offset += written;
    }
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        return Fail(file, errorText, Reason(file, "The file could not be written whole."));
    }
#if defined(__unix__) || defined(__APPLE__)
    // The rename must not reach the disk before the data it makes visible.
    if (::fsync(file.handle()) != 0) {
        return Fail(file, errorText, QStringLiteral("The file could not be written to disk."));
    }
#endif
    if (!file.commit()) {
        if (errorText != nullptr) {
            *errorText = Reason(file, "The file could not be saved.");
        }
        return false;
    }
    return true;
}

} // namespace platform
