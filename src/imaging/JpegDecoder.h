#pragma once

// JPEG decoding with libjpeg: the header facts without the pixels, and the
// pixels as 24-bit RGB, at full size or reduced by the decoder's own scaling.

#include "imaging/ImageBitmap.h"

#include <QIODevice>
#include <QImage>

namespace imaging {

struct JpegHeader {
    int width = 0;
    int height = 0;
    PixelFormat pixelFormat = PixelFormat::Unknown;
    // The EXIF orientation of the first EXIF segment; 1 without one.
    int orientation = 1;
    // The bits of a sample, as the frame header gives them.
    int precision = 8;
    // A PDF can hold the data as it is: 8-bit samples, Huffman coded.
    bool storable = false;
    // Four components stored with inverted inks, as Adobe's files are.
    bool invertedInks = false;
    // Three components that hold red, green and blue themselves rather than
    // YCbCr: marked by their component ids 'R', 'G', 'B', or by Adobe's
    // marker with no colour transform.
    bool rgbComponents = false;
};

// Where decoded rows go one at a time, so that no whole image is held.
class RgbRowSink {
  public:
    virtual ~RgbRowSink() = default;
    // The size of the rows to come; false when the sink cannot take them.
    virtual bool begin(int width, int height) = 0;
    // Row y from the top: width pixels of 3 bytes, red, green, blue.
    virtual void row(int y, const uchar* rgb) = 0;
};

// Reads the markers up to the first scan. 0, whatever the image's size; 13 for
// a damaged or unsupported header; 3 when memory fails. libjpeg decodes 8-bit
// samples only: a frame of other samples gives 13 with its precision filled
// in, so that the file can be named for it.
int ReadJpegHeader(QIODevice& device, JpegHeader& header);

// The precision of a JPEG that only its samples' bits keep from being
// decoded here: 12, the other one the DCT processes define.
inline constexpr int kUndecodableJpegPrecision = 12;

// Decodes the image from the device's current position into a Format_RGB888
// image. With minWidth and minHeight above 0 the decoder reduces the image by
// the largest factor (1/8 steps) that keeps it at least that large. 0; 13 for
// damaged, truncated or unsupported data; 3 when memory fails or the image
// would be beyond IMAGING_MAX_PIXELS.
int DecodeJpeg(QIODevice& device, QImage& image, int minWidth = 0, int minHeight = 0);

// The same, handing the rows to sink in order instead; no pixel limit applies.
// 3 also when the sink refuses the size.
int DecodeJpegRows(QIODevice& device, RgbRowSink& sink, int minWidth = 0, int minHeight = 0);

} // namespace imaging
