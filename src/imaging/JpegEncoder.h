#pragma once

#include "imaging/JpegDecoder.h"

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace imaging {

struct JpegCompression;

// Encodes rows as they come, as EncodeJpegImage encodes an image's rows, so
// that a JPEG decoded row by row is encoded again without ever being whole.
class JpegRowEncoder : public RgbRowSink {
  public:
    // byteLimit: the most bytes the encoded image may take; beyond it the
    // encoding fails as if memory had run out. grey: the rows hold one grey
    // byte a pixel, encoded as a single component.
    explicit JpegRowEncoder(int quality, std::size_t byteLimit = SIZE_MAX, bool grey = false);
    ~JpegRowEncoder() override;
    JpegRowEncoder(const JpegRowEncoder&) = delete;
    JpegRowEncoder& operator=(const JpegRowEncoder&) = delete;

    bool begin(int width, int height) override;
    void row(int y, const uchar* rgb) override;
    // After the last row: the encoded bytes into out, sized exactly. 0; 3
    // when memory failed on the way.
    int finish(std::vector<uint8_t>& out);

  private:
    std::unique_ptr<JpegCompression> m_compression;
    int m_quality;
    bool m_grey;
    int m_status;
};

// Encodes a Format_RGB888 image as a baseline JPEG (YCbCr, 4:2:0, standard
// Huffman tables) at quality 1..100 into out, sized exactly; a
// Format_Grayscale8 image the same way as a single grey component. 0; 3 when
// memory fails.
int EncodeJpegImage(const QImage& image, int quality, std::vector<uint8_t>& out);

} // namespace imaging
