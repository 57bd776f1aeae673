#include "filelist/ProbeQueue.h"

#include "concurrency/ThreadCount.h"
#include "filelist/AddingFiles.h"
#include "imaging/MemoryBudget.h"

#include <QThread>
#include <algorithm>
#include <new>
#include <system_error>

ProbeQueue::ProbeQueue(const QStringList& paths, int box, bool applyOrientation, bool makePreviews)
    : m_paths(paths), m_box(box), m_applyOrientation(applyOrientation),
      m_makePreviews(makePreviews),
      m_ahead(std::max<qsizetype>(32, 4 * std::max(QThread::idealThreadCount(), 1))),
      m_budget(imaging::MemoryAvailableForImages() / 2),
      m_results(static_cast<size_t>(paths.size())) {
    const qsizetype threads = std::min<qsizetype>(concurrency::ThreadCount(0), paths.size());
    for (qsizetype i = 0; i < threads; ++i) {
        try {
            m_threads.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            break; // the threads there are do the work; with none, take() does
        } catch (const std::bad_alloc&) {
            break;
        }
    }
}

ProbeQueue::~ProbeQueue() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    for (std::thread& thread : m_threads) {
        thread.join();
    }
}

ProbeResult ProbeQueue::take(qsizetype k, AddingFilesUi& ui) {
    if (m_threads.empty()) {
        return probeAlone(k);
    }
    std::unique_lock lock(m_mutex);
    m_taken = k;
    m_changed.notify_all(); // the threads may go further ahead
    const size_t slot = static_cast<size_t>(k);
    while (!m_results[slot]) {
        m_changed.wait_for(lock, kWaitSlice);
        if (!m_results[slot]) {
            lock.unlock();
            ui.WaitForProbe();
            lock.lock();
        }
    }
    ProbeResult result = std::move(*m_results[slot]);
    m_results[slot].reset();
    return result;
}

FileItem ProbeQueue::itemOf(qsizetype k) const {
    FileItem item;
    item.path = m_paths[k];
    item.name = FileNamePart(item.path);
    return item;
}

ProbeResult ProbeQueue::probeAlone(qsizetype k) {
    ProbeStart start = StartProbe(itemOf(k), m_box, m_applyOrientation, m_makePreviews);
    if (start.needsPixels && start.bytes > imaging::MemoryAvailableForImages()) {
        return MemoryFailed(start.result.item);
    }
    return FinishProbe(std::move(start), m_box);
}

void ProbeQueue::work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] {
            return m_stopping || m_next >= m_paths.size() || m_next < m_taken + m_ahead;
        });
        if (m_stopping || m_next >= m_paths.size()) {
            return;
        }
        const qsizetype k = m_next++;
        lock.unlock();
        std::optional<ProbeResult> result;
        try {
            result = probe(k);
        } catch (...) {
            result = MemoryFailed(itemOf(k));
        }
        lock.lock();
        m_results[static_cast<size_t>(k)] = std::move(result);
        // The window may take it, and a decode may start in the memory it
        // left.
        m_changed.notify_all();
    }
}

std::optional<ProbeResult> ProbeQueue::probe(qsizetype k) {
    std::optional<ProbeStart> start;
    try {
        start = StartProbe(itemOf(k), m_box, m_applyOrientation, m_makePreviews);
    } catch (...) {
        start.reset();
    }
    const bool decode = start && start->needsPixels;
    const int64_t bytes = decode ? start->bytes : 0;
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] {
            return m_stopping ||
                   (m_nextDecode == k && (m_decoding == 0 || m_inFlight + bytes <= m_budget));
        });
        if (m_stopping) {
            return std::nullopt;
        }
        ++m_nextDecode;
        m_changed.notify_all();
        if (!start) {
            return MemoryFailed(itemOf(k));
        }
        if (decode) {
            // One decode alone may take all there is, but no more.
            if (m_decoding == 0 && bytes > imaging::MemoryAvailableForImages()) {
                return MemoryFailed(start->result.item);
            }
            ++m_decoding;
            m_inFlight += bytes;
        }
    }
    if (!decode) {
        return std::move(start->result);
    }
    const FileItem item = start->result.item; // for a decode that fails
    ProbeResult result;
    try {
        result = FinishProbe(std::move(*start), m_box);
    } catch (...) {
        result = MemoryFailed(item);
    }
    const std::lock_guard lock(m_mutex);
    --m_decoding;
    m_inFlight -= bytes;
    return result; // work() tells the others that the memory is free again
}
