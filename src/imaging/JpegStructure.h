#pragma once

#include "imaging/CheckedImageFile.h"

#include <QIODevice>
#include <QString>
#include <cstddef>

// A JPEG file's structure walked without decoding it (JpegStructureWalk), for
// a file that goes into a PDF unchanged: one that ends early or whose segments
// run past its end is refused rather than stored.

namespace imaging {

enum class JpegFileCheck {
    Whole,
    Incomplete, // read to its end, it is not a whole JPEG
    Unreadable, // not a regular file with bytes, or a read failed
};

// Reads the file at path in pieces through the walk, up to its end-of-image
// marker: the file is never held in memory whole.
JpegFileCheck CheckJpegFile(const QString& path);

// The same for a file already open, read from its start: the file whose
// bytes are then copied is the file that was checked.
JpegFileCheck CheckJpegFile(QIODevice& file);

// The verdict of the walk as a file's check keeps it.
StructureVerdict VerdictOf(JpegFileCheck check);

// The same for a file's bytes in memory.
JpegFileCheck CheckJpegBytes(const unsigned char* data, std::size_t size);

// True when the file at path is a regular file that can be read and holds a
// whole JPEG.
bool IsWholeJpegFile(const QString& path);

} // namespace imaging
