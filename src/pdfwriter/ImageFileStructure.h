#pragma once

#include <cstddef>

// The structure of the image files that are walked without decoding a pixel:
// a JPEG's markers and segments. Standard C++ only, so that the PDF writer and
// the imaging layer read a file's structure the same way.

namespace imagefile {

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

} // namespace imagefile
