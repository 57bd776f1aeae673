/*
 * Copies decoded rows into bands and passes them through a bounded queue to an encoder that may
 * run on a second thread. The decoder calls begin() once and then row(), and a full band goes into
 * the queue under m_mutex. Bands leave only from the front, one at a time, by whichever thread is
 * free to encode, which keeps the rows in order. m_changed signals each change of the shared
 * state, and run() drains what is left at the end.
 */
#include "imaging/RowPipeline.h"

#include "concurrency/Parts.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace imaging {

RowPipeline::RowPipeline(RgbRowSink& encoder, std::size_t bandBytes, std::size_t bandsQueued)
    : m_encoder(encoder), m_bandBytes(std::max<std::size_t>(bandBytes, 1)),
      m_bandsQueued(std::max<std::size_t>(bandsQueued, 1)) {}

int RowPipeline::run(const std::function<int(RgbRowSink&)>& decode) {
    // Part 0 decodes, part 1 encodes; run in order on one thread, the decoder
    // has encoded everything itself by the time part 1 looks.
    m_runner = concurrency::CurrentPartRunner();
    concurrency::RunParts(2, [&](std::size_t part) {
        if (part == 0) {
            produce(decode);
        } else {
            consume();
        }
    });
    encodeRest();
    return m_status;
}

bool RowPipeline::begin(int width, int height) {
    // The encoder is set up on the decoding thread, before any row is queued.
    if (!m_encoder.begin(width, height)) {
        return false;
    }
    // Set without the lock: the encoding thread reads the width only after taking a band under
    // m_mutex, and bands are queued later than this.
    m_width = width;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    // With 262144 bytes a band and a width of 1000, a row takes 3000 bytes and a band holds 87
    // rows; an image 50 rows high gets 50. A row larger than a band still gets a band of its own.
    m_rowsPerBand =
        static_cast<int>(std::clamp<std::size_t>(m_bandBytes / std::max<std::size_t>(rowBytes, 1),
                                                 1, static_cast<std::size_t>(std::max(height, 1))));
    return true;
}

void RowPipeline::row(int y, const uchar* rgb) {
    const std::size_t rowBytes = static_cast<std::size_t>(m_width) * 3;
    if (m_filling.rows == 0) {
        m_filling.firstRow = y;
        m_filling.pixels.resize(rowBytes * static_cast<std::size_t>(m_rowsPerBand));
    }
    std::memcpy(m_filling.pixels.data() + rowBytes * static_cast<std::size_t>(m_filling.rows), rgb,
                rowBytes);
    if (++m_filling.rows == m_rowsPerBand) {
        queueBand();
    }
}

void RowPipeline::queueBand() {
    std::unique_lock lock(m_mutex);
    m_queued.push_back(std::move(m_filling));
    // Moving a Band leaves its row count as it was; without the reset, row() would skip the resize
    // and write past an emptied vector.
    m_filling = Band();
    m_changed.notify_all();
    while (m_queued.size() > m_bandsQueued) {
        if (m_consumerStarted) {
            // The encoding thread catches up.
            m_changed.wait(lock);
        } else if (!m_encoding) {
            encodeFront(lock);
        }
    }
}

void RowPipeline::encodeFront(std::unique_lock<std::mutex>& lock) {
    Band band = std::move(m_queued.front());
    m_queued.pop_front();
    // Keeps the other thread from taking the next band while the lock is released.
    m_encoding = true;
    lock.unlock();
    const std::size_t rowBytes = static_cast<std::size_t>(m_width) * 3;
    for (int i = 0; i < band.rows; ++i) {
        m_encoder.row(band.firstRow + i,
                      band.pixels.data() + rowBytes * static_cast<std::size_t>(i));
    }
    lock.lock();
    m_encoding = false;
    m_changed.notify_all();
}

void RowPipeline::produce(const std::function<int(RgbRowSink&)>& decode) {
    const int status = decode(*this);
    std::unique_lock lock(m_mutex);
    m_status = status;
    if (m_filling.rows > 0) {
        // Bypasses the queue limit, so decoding ends without waiting; consume() or encodeRest()
        // takes this band.
        m_queued.push_back(std::move(m_filling));
        m_filling = Band();
    }
    m_decodeDone = true;
    m_changed.notify_all();
}

void RowPipeline::encodeRest() {
    std::unique_lock lock(m_mutex);
    while (!m_queued.empty()) {
        encodeFront(lock);
    }
}

void RowPipeline::consume() {
    // How long the encoding thread waits for a band before it asks whether
    // other work needs it more.
    constexpr std::chrono::milliseconds kBandWait{2};
    std::unique_lock lock(m_mutex);
    m_consumerStarted = true;
    for (;;) {
        const bool ready = m_changed.wait_for(lock, kBandWait, [this] {
            return (!m_queued.empty() && !m_encoding) || (m_decodeDone && !m_encoding);
        });
        if (!ready && m_queued.empty() && m_runner) {
            lock.unlock();
            const bool needed = m_runner->otherWorkOutweighs();
            lock.lock();
            // Asked again because a band may have been queued while the lock was released.
            if (needed && m_queued.empty()) {
                // The decoding thread encodes what comes from here on.
                m_consumerStarted = false;
                m_changed.notify_all();
                return;
            }
        }
        if (!ready) {
            continue;
        }
        if (m_queued.empty()) {
            return; // decoded, and every band encoded
        }
        encodeFront(lock);
    }
}

} // namespace imaging
