#pragma once

// Rows handed from a decoder to an encoder through a short queue of bands, so
// that the two can run on two threads at once (concurrency/Parts.h): a large
// photo re-encoded alone then takes about as long as the slower of the two
// rather than both. Where no second thread takes the encoding on, the decoding
// thread encodes the bands itself as they pile up, so the memory stays that of
// a few bands either way; so does it when the encoding thread, finding no band
// to encode, leaves for other work that would take the other threads longer. The encoder sees the
// same rows in the same order whoever runs it, so its bytes are the same.

#include "concurrency/Parts.h"
#include "imaging/JpegDecoder.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace imaging {

class RowPipeline : public RgbRowSink {
  public:
    // The rows go on to encoder, which is never used by two threads at once.
    explicit RowPipeline(RgbRowSink& encoder, std::size_t bandBytes = std::size_t(256) << 10,
                         std::size_t bandsQueued = 4);

    // Runs decode (which feeds this sink) and the encoder side by side; returns
    // decode's status once every row it gave has reached the encoder.
    int run(const std::function<int(RgbRowSink&)>& decode);

    bool begin(int width, int height) override;
    void row(int y, const uchar* rgb) override;

  private:
    struct Band {
        int firstRow = 0;
        int rows = 0;
        std::vector<uchar> pixels;
    };

    void produce(const std::function<int(RgbRowSink&)>& decode);
    // The bands the encoding thread left, on the caller.
    void encodeRest();
    void consume();
    void queueBand();
    // Encodes the band at the front of the queue; the lock is held on entry
    // and exit, released meanwhile.
    void encodeFront(std::unique_lock<std::mutex>& lock);

    RgbRowSink& m_encoder;
    concurrency::PartRunner* m_runner = nullptr; // of the decoding thread
    const std::size_t m_bandBytes;
    const std::size_t m_bandsQueued;
    int m_width = 0;
    int m_rowsPerBand = 1;
    Band m_filling;
    int m_status = 0;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Band> m_queued;
    bool m_decodeDone = false;
    bool m_consumerStarted = false;
    bool m_encoding = false;
};

} // namespace imaging
