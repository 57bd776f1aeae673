#include "buildjob/PreparationQueue.h"

#include "imaging/ImageFileReader.h"
#include "platform/MessageCapture.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <exception>
#include <system_error>

PreparationQueue::PreparationQueue(size_t itemCount, Work work, Cost cost, int threads,
                                   size_t lookahead, int64_t budget)
    : m_work(std::move(work)), m_cost(std::move(cost)), m_lookahead(std::max<size_t>(lookahead, 1)),
      m_budget(budget), m_results(itemCount), m_claimed(itemCount, false),
      m_costs(itemCount, kUnmeasured) {
    // The taker prepares too, whenever the page it waits for is not begun:
    // one worker fewer keeps the threads at work at the count asked for.
    const size_t workers =
        std::min<size_t>(static_cast<size_t>(std::max(threads, 1)) - 1, itemCount);
    m_workers.reserve(workers);
    for (size_t i = 0; i < workers; ++i) {
        // A thread the system refuses leaves its share to the others, and
        // with none at all to the taker.
        try {
            m_workers.emplace_back([this] { runWorker(); });
        } catch (const std::system_error&) {
            break;
        } catch (const std::bad_alloc&) {
            break;
        }
    }
}

PreparationQueue::~PreparationQueue() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    // A started worker always ends: it finishes the page in hand and leaves.
    for (std::thread& worker : m_workers) {
        worker.join();
    }
}

int PreparationQueue::ThreadCount(int requested) {
    return requested > 0 ? requested : std::max(1, QThread::idealThreadCount());
}

size_t PreparationQueue::Lookahead(int threads) {
    return 2 * static_cast<size_t>(std::max(threads, 1)) + 4;
}

PreparationQueue::Result PreparationQueue::prepare(size_t index) {
    Result result;
    const platform::ThreadMessageCapture capture;
    try {
        result.page = m_work(index);
    } catch (const std::bad_alloc&) {
        result.page.outcome = PreparedOutcome::ImagingError;
        result.page.imagingStatus = 3; // out of memory
    }
    result.libraryMessages = capture.messages();
    return result;
}

int64_t PreparationQueue::measure(size_t index) const {
    return std::max<int64_t>(m_cost ? m_cost(index) : 0, 0);
}

void PreparationQueue::runWorker() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_stopping) {
            return;
        }
        const size_t windowEnd = std::min(m_results.size(), m_nextToTake + m_lookahead);
        // Every page of the window is measured before one is chosen, those
        // that other workers are measuring too: a large page measured last
        // would otherwise start last.
        size_t unmeasured = windowEnd;
        bool measuring = false;
        for (size_t i = m_nextToTake; i < windowEnd && unmeasured == windowEnd; ++i) {
            if (!m_claimed[i] && m_costs[i] == kUnmeasured) {
                unmeasured = i;
            }
            measuring = measuring || (!m_claimed[i] && m_costs[i] == kMeasuring);
        }
        if (unmeasured < windowEnd) {
            m_costs[unmeasured] = kMeasuring;
            lock.unlock();
            const int64_t cost = measure(unmeasured);
            lock.lock();
            m_costs[unmeasured] = cost;
            m_changed.notify_all();
            continue;
        }
        if (measuring) {
            m_changed.wait(lock);
            continue;
        }
        // The costliest page first, so that a large one ends about when the
        // small ones around it do; it waits for memory rather than let the
        // smaller ones past it.
        size_t chosen = windowEnd;
        for (size_t i = m_nextToTake; i < windowEnd; ++i) {
            if (!m_claimed[i] && m_costs[i] >= 0 &&
                (chosen == windowEnd || m_costs[i] > m_costs[chosen])) {
                chosen = i;
            }
        }
        if (chosen == windowEnd ||
            (m_inFlight > 0 && m_budget > 0 && m_bytesInFlight + m_costs[chosen] > m_budget)) {
            m_changed.wait(lock);
            continue;
        }
        const int64_t cost = m_costs[chosen];
        m_claimed[chosen] = true;
        ++m_inFlight;
        m_bytesInFlight += cost;
        lock.unlock();
        Result result = prepare(chosen);
        lock.lock();
        --m_inFlight;
        m_bytesInFlight -= cost;
        m_results[chosen] = std::move(result);
        m_changed.notify_all();
    }
}

bool PreparationQueue::isReady(size_t index) {
    const std::lock_guard lock(m_mutex);
    return index < m_results.size() && m_results[index].has_value();
}

PreparationQueue::Result PreparationQueue::take(size_t index) {
    std::unique_lock lock(m_mutex);
    Q_ASSERT(index == m_nextToTake && index < m_results.size());
    if (!m_claimed[index]) {
        // No worker has it: it is made here, counted against the budget.
        m_claimed[index] = true;
        int64_t cost = m_costs[index];
        if (cost < 0) {
            lock.unlock();
            cost = measure(index);
            lock.lock();
        }
        ++m_inFlight;
        m_bytesInFlight += cost;
        lock.unlock();
        Result result = prepare(index);
        lock.lock();
        --m_inFlight;
        m_bytesInFlight -= cost;
        m_nextToTake = index + 1;
        m_changed.notify_all();
        return result;
    }
    m_changed.wait(lock, [&] { return m_results[index].has_value(); });
    Result result = std::move(*m_results[index]);
    m_results[index].reset();
    m_nextToTake = index + 1;
    m_changed.notify_all();
    return result;
}

int64_t EstimatedPreparationBytes(const QString& path, const PageImageOptions& options) {
    // Only a regular file is opened: opening a pipe would wait for a writer.
    if (!QFileInfo(path).isFile()) {
        return 0;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.isSequential()) {
        return 0;
    }
    imaging::ImageHeader header;
    if (imaging::ReadImageHeader(file, header) != 0) {
        return 0;
    }
    if (options.jpegPassThrough && header.format == imaging::ImageFormat::Jpeg &&
        header.jpegStorable) {
        return file.size();
    }
    const int64_t pixels = int64_t(header.width) * header.height;
    const int orientation = options.applyOrientation ? header.orientation : 1;
    if (header.format == imaging::ImageFormat::Jpeg &&
        ReencodesJpegRowByRow(header.width, header.height, orientation, options)) {
        // A progressive file's coefficients at 16 bits, and the encoded data.
        return pixels * 4;
    }
    // The decoded pixels at up to 8 bytes each, a 24-bit copy, the turned or
    // scaled copy and the encoded data.
    return pixels * 8 + pixels * 3 + pixels * 3 + pixels;
}
