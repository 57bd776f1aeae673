#include "imaging/JpegStructure.h"

#include "imaging/FileReadCounts.h"
#include "imaging/ImageFileOpen.h"
#include "imaging/ImageStructureCheck.h"

#include <QFile>
#include <memory>
#include <new>

namespace imaging {

namespace {

constexpr qint64 kPieceSize = 64 * 1024;

} // namespace

JpegFileCheck CheckJpegFile(const QString& path) {
    // Only a regular file: opening a pipe would wait for a writer.
    QFile file;
    if (OpenImageFile(path, file) != FileOpenProblem::None) {
        return JpegFileCheck::Unreadable;
    }
    return CheckJpegFile(file);
}

JpegFileCheck CheckJpegFile(QIODevice& file) {
    CountStructureWalk();
    // Read, not mapped: a file cut short by another program while mapped
    // would end this one.
    if (!file.seek(0) || file.size() <= 0) {
        return JpegFileCheck::Unreadable;
    }
    // One piece per thread, kept: the walk runs on many files at once, and a
    // fresh buffer per file would cost its pages again each time.
    thread_local std::unique_ptr<unsigned char[]> piece;
    if (!piece) {
        piece.reset(new (std::nothrow) unsigned char[kPieceSize]);
        if (!piece) {
            return JpegFileCheck::Unreadable;
        }
    }
    JpegStructureWalk walk;
    for (;;) {
        const qint64 got = file.read(reinterpret_cast<char*>(piece.get()), kPieceSize);
        if (got < 0) {
            return JpegFileCheck::Unreadable;
        }
        if (got == 0) {
            return JpegFileCheck::Incomplete;
        }
        if (!walk.feed(piece.get(), static_cast<std::size_t>(got))) {
            return JpegFileCheck::Incomplete;
        }
        if (walk.ended()) {
            return JpegFileCheck::Whole;
        }
    }
}

StructureVerdict VerdictOf(JpegFileCheck check) {
    switch (check) {
    case JpegFileCheck::Whole:
        return StructureVerdict::Whole;
    case JpegFileCheck::Incomplete:
        return StructureVerdict::Incomplete;
    case JpegFileCheck::Unreadable:
        break;
    }
    return StructureVerdict::Unreadable;
}

JpegFileCheck CheckJpegBytes(const unsigned char* data, std::size_t size) {
    CountStructureWalk();
    return IsCompleteJpeg(data, size) ? JpegFileCheck::Whole : JpegFileCheck::Incomplete;
}

bool IsWholeJpegFile(const QString& path) {
    return CheckJpegFile(path) == JpegFileCheck::Whole;
}

} // namespace imaging
