#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

// The structure of a JPEG file walked without decoding it: for a file whose
// data goes into a PDF unchanged, so that one that ends early or whose
// segments run past its end is refused rather than stored.

namespace imaging {

// True when data starts with a start-of-image marker, every segment's length
// lies within the data, a frame header comes before the first scan, and an
// end-of-image marker follows the last scan.
bool IsWholeJpeg(const uint8_t* data, std::size_t size);

// The same for the file at path. False as well when it is not a regular file
// or cannot be read.
bool IsWholeJpegFile(const QString& path);

} // namespace imaging
