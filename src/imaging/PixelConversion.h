#pragma once

// Pixel work done by the layer itself, on the calling thread only: Qt's own
// conversion and smooth scaling of large images hand the work to a thread
// pool and wait on a semaphore, which never comes back when no thread can be
// started (a process short of memory or of threads).

#include "imaging/JpegDecoder.h"

#include <QImage>
#include <QSize>
#include <vector>

namespace imaging {

// The rows of any image as 24-bit RGB drawn over black, a few at a time.
class Rgb24Strips {
  public:
    explicit Rgb24Strips(const QImage& source);

    // How many rows one strip holds: few enough that Qt converts it in one go.
    int stripHeight() const { return m_stripHeight; }
    // Rows [y, y + count) as a Format_RGB888 image; null when memory fails.
    // The strip may share the source's memory, so it lives no longer than the
    // source does.
    QImage strip(int y, int count) const;

  private:
    const QImage& m_source;
    int m_stripHeight = 1;
};

// source converted to format a strip of rows at a time, each small enough
// for Qt to convert on the calling thread; null when memory fails.
QImage ConvertedInStrips(const QImage& source, QImage::Format format);

// A Format_RGB888 copy of source, transparent parts black; null when memory
// fails. An image that already is 24-bit RGB is shared, not copied.
QImage Rgb24Copy(const QImage& source);

// Makes image Format_RGB888, transparent parts black. A 32-bit image held
// nowhere else is converted in its own memory, so that the conversion takes
// none beside it. False when memory fails; the image is then null.
bool ConvertToRgb24(QImage& image);

// Makes a Format_RGB888 image whose three components are equal in every pixel
// Format_Grayscale8, one component a pixel. An image held nowhere else keeps
// its own memory. False, the image as it was, for another format, a pixel
// that is not grey, or memory that fails.
bool ConvertGreyRgb24ToGrey8(QImage& image);

// Resamples rows streamed in from the top into a new Format_RGB888 image:
// every target pixel, the edge ones included, is the mean of the source area
// it covers.
class AreaScaler : public RgbRowSink {
  public:
    explicit AreaScaler(QSize target) : m_target(target) {}

    bool begin(int width, int height) override;
    void row(int y, const uchar* rgb) override;
    // The image, once every source row went in.
    QImage result() const { return m_image; }

    // The whole of source (any format) into a new image of the target size;
    // null when memory fails.
    static QImage Scale(const QImage& source, QSize target);

  private:
    struct Tap {
        int source;
        float weight;
    };

    void emitRow();

    QSize m_target;
    int m_sourceHeight = 0;
    QImage m_image;
    std::vector<int> m_firstTap; // per target column, into m_taps; one more at the end
    std::vector<Tap> m_taps;
    std::vector<float> m_line; // the current source row reduced to the target width
    std::vector<float> m_sum;  // the target row being gathered
    int m_targetRow = 0;
};

} // namespace imaging
