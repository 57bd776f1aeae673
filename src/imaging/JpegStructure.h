#pragma once

#include <QString>

// A JPEG file's structure walked without decoding it (IsCompleteJpeg), for a
// file that goes into a PDF unchanged: one that ends early or whose segments
// run past its end is refused rather than stored.

namespace imaging {

// True when the file at path is a regular file that can be read whole and
// IsCompleteJpeg takes its bytes.
bool IsWholeJpegFile(const QString& path);

} // namespace imaging
