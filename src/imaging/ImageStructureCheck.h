#pragma once

// Qt's BMP, GIF and TIFF readers hand back a full-size image when the file
// ends early, with the missing part left blank. These checks walk the file's
// structure before any pixel is decoded and refuse a file whose first image
// does not fit in it.

#include "imaging/ImageBitmap.h"

#include <QIODevice>
#include <cstddef>

namespace imaging {

// 0 when the first image's data lies within the file; 13 when it does not or
// the structure is damaged. The device is left where it was.
int CheckImageStructure(QIODevice& device, ImageFormat format);

} // namespace imaging

namespace imaging {

// A JPEG's structure walked as its bytes arrive, in pieces of any size, so
// that a file is checked without being held in memory whole: the start
// marker, segments whose lengths stay inside the data, a frame and a scan, and
// the end-of-image marker. The entropy-coded data between the markers is not
// decoded: damage inside it passes.
class JpegStructureWalk {
  public:
    // Takes the next bytes; false once they cannot be part of a whole JPEG.
    bool feed(const unsigned char* data, std::size_t size);
    // The end-of-image marker has been reached: later bytes are not looked at.
    bool ended() const { return m_state == State::Ended; }
    // The bytes so far hold a whole JPEG.
    bool complete() const { return ended(); }

  private:
    enum class State {
        StartFF,
        StartD8,
        Marker,
        MarkerCode,
        LengthHigh,
        LengthLow,
        Segment,
        Entropy,
        EntropyFF,
        Ended,
        Broken
    };

    void takeMarkerCode(unsigned code);
    void endSegment();

    State m_state = State::StartFF;
    unsigned m_code = 0;
    std::size_t m_remaining = 0;
    bool m_frame = false;
    bool m_scan = false;
};

// Whether data holds a whole JPEG: the start marker, segments whose lengths
// stay inside it, a frame and a scan, and the end-of-image marker. The
// entropy-coded data between the markers is not decoded: damage inside it
// passes.
bool IsCompleteJpeg(const unsigned char* data, std::size_t size);

} // namespace imaging
