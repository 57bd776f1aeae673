#include "buildjob/PreparationQueue.h"

#include "concurrency/ThreadCount.h"

#include "imaging/ImageFileOpen.h"
#include "imaging/ImageFileReader.h"
#include "imaging/PngEncoder.h"
#include "imaging/PngPassThrough.h"
#include "platform/MessageCapture.h"

#include <QFile>
#include <QThread>
#include <algorithm>
#include <array>
#include <exception>
#include <system_error>

namespace {

// The taker prepares too, whenever the page it waits for is not begun: one
// worker fewer keeps the threads at work at the count asked for.
size_t WorkerCount(int threads, size_t itemCount) {
    return std::min<size_t>(static_cast<size_t>(std::max(threads, 1)) - 1, itemCount);
}

} // namespace

PreparationQueue::PreparationQueue(size_t itemCount, Work work, Cost cost, int threads,
                                   size_t lookahead, int64_t budget)
    : m_work(std::move(work)), m_cost(std::move(cost)), m_lookahead(std::max<size_t>(lookahead, 1)),
      m_budget(budget), m_results(itemCount), m_claimed(itemCount, false),
      m_costs(itemCount, kUnmeasured), m_inParts(itemCount, false),
      // Should no worker start after all, a page's own thread runs all its
      // parts.
      m_partsShared(WorkerCount(threads, itemCount) > 0) {
    const size_t workers = WorkerCount(threads, itemCount);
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
    return concurrency::ThreadCount(requested);
}

size_t PreparationQueue::Lookahead(int threads) {
    return 2 * static_cast<size_t>(std::max(threads, 1)) + 4;
}

PreparationQueue::Result PreparationQueue::prepare(size_t index) {
    Result result;
    const platform::ThreadMessageCapture capture;
    // Without workers the parts run here, one after the other.
    PageParts parts(*this, index);
    const imaging::ScopedPartHelpers helpers(m_partsShared ? &parts : nullptr);
    try {
        result.page = m_work(index);
    } catch (const std::bad_alloc&) {
        result.page.outcome = PreparedOutcome::ImagingError;
        result.page.imagingStatus = 3; // out of memory
    }
    result.libraryMessages = capture.messages();
    return result;
}

PreparationCost PreparationQueue::measure(size_t index) const {
    PreparationCost cost = m_cost ? m_cost(index) : PreparationCost();
    cost.bytes = std::max<int64_t>(cost.bytes, 0);
    return cost;
}

int64_t PreparationQueue::HeldBytes(const Result& result) {
    return static_cast<int64_t>(result.page.data.size() + result.page.softMask.size());
}

PreparationCost PreparationQueue::begin(size_t index) {
    m_claimed[index] = true;
    const PreparationCost cost{std::max<int64_t>(m_costs[index], 0), m_inParts[index]};
    ++m_inFlight;
    m_bytesInFlight += cost.bytes;
    if (cost.inParts) {
        ++m_inPartsInFlight;
        m_inPartsBytesInFlight += cost.bytes;
    }
    return cost;
}

void PreparationQueue::end(const PreparationCost& cost) {
    --m_inFlight;
    m_bytesInFlight -= cost.bytes;
    if (cost.inParts) {
        --m_inPartsInFlight;
        m_inPartsBytesInFlight -= cost.bytes;
    }
}

void PreparationQueue::runParts(size_t page, size_t count,
                                const std::function<void(size_t)>& part) {
    PartJob job;
    job.page = page;
    job.part = &part;
    job.count = count;
    std::unique_lock lock(m_mutex);
    const auto at = std::find_if(m_partJobs.begin(), m_partJobs.end(),
                                 [page](const PartJob* other) { return other->page > page; });
    m_partJobs.insert(at, &job);
    m_changed.notify_all();
    // The thread whose page it is works on its own parts as long as some are
    // left, then waits for those that others took.
    while (job.next < job.count) {
        const size_t index = job.next++;
        if (job.next == job.count) {
            m_partJobs.erase(std::find(m_partJobs.begin(), m_partJobs.end(), &job));
        }
        lock.unlock();
        part(index);
        lock.lock();
        ++job.done;
    }
    m_partsDone.wait(lock, [&job] { return job.done == job.count; });
}

bool PreparationQueue::runOnePart(std::unique_lock<std::mutex>& lock) {
    if (m_partJobs.empty()) {
        return false;
    }
    PartJob* job = m_partJobs.front();
    const size_t index = job->next++;
    if (job->next == job->count) {
        m_partJobs.erase(m_partJobs.begin());
    }
    lock.unlock();
    (*job->part)(index);
    lock.lock();
    if (++job->done == job->count) {
        m_partsDone.notify_all();
    }
    return true;
}

void PreparationQueue::record(size_t index, const PreparationCost& cost) {
    m_costs[index] = cost.bytes;
    m_inParts[index] = cost.inParts;
    if (cost.inParts) {
        m_largestInParts = std::max(m_largestInParts, cost.bytes);
    }
}

void PreparationQueue::runWorker() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_stopping) {
            return;
        }
        // The pages in hand first: they are taken sooner, and hold memory.
        if (runOnePart(lock)) {
            continue;
        }
        const size_t windowEnd = std::min(m_results.size(), m_nextToTake + m_lookahead);
        // Every page of the window is measured before one is chosen, those
        // that other threads measure too: a large page measured last would
        // otherwise start last.
        size_t unmeasured = windowEnd;
        bool measuring = false;
        for (size_t i = m_nextToTake; i < windowEnd && unmeasured == windowEnd; ++i) {
            if (!m_claimed[i] && m_costs[i] == kUnmeasured) {
                unmeasured = i;
            }
            measuring = measuring || (!m_claimed[i] && m_costs[i] == kMeasuring);
        }
        if (unmeasured == windowEnd && measuring) {
            m_changed.wait(lock);
            continue;
        }
        if (unmeasured < windowEnd) {
            m_costs[unmeasured] = kMeasuring;
            lock.unlock();
            const PreparationCost cost = measure(unmeasured);
            lock.lock();
            record(unmeasured, cost);
            m_changed.notify_all();
            continue;
        }
        // The costliest page first, so that a large one ends about when the
        // small ones around it do; it waits for memory rather than let the
        // smaller ones past it. A page compressed in parts that would take
        // those in hand beyond their share is passed over: the threads have
        // work enough from them.
        const int64_t partsRoom =
            static_cast<int64_t>(kPagesInPartsAtOnce * static_cast<double>(m_largestInParts)) -
            m_inPartsBytesInFlight;
        size_t chosen = windowEnd;
        for (size_t i = m_nextToTake; i < windowEnd; ++i) {
            const bool partsFull = m_inParts[i] && m_inPartsInFlight > 0 && m_costs[i] > partsRoom;
            if (!m_claimed[i] && m_costs[i] >= 0 && !partsFull &&
                (chosen == windowEnd || m_costs[i] > m_costs[chosen])) {
                chosen = i;
            }
        }
        // With nothing in hand and nothing waiting one page may always begin.
        const bool idle = m_inFlight == 0 && m_bytesHeld == 0;
        if (chosen == windowEnd ||
            (!idle && m_budget > 0 && m_bytesInFlight + m_bytesHeld + m_costs[chosen] > m_budget)) {
            m_changed.wait(lock);
            continue;
        }
        const PreparationCost cost = begin(chosen);
        lock.unlock();
        Result result = prepare(chosen);
        lock.lock();
        end(cost);
        // Until it is taken, what the page holds counts against the budget.
        m_bytesHeld += HeldBytes(result);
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
        if (m_costs[index] < 0) {
            lock.unlock();
            const PreparationCost measured = measure(index);
            lock.lock();
            record(index, measured);
        }
        const PreparationCost cost = begin(index);
        lock.unlock();
        Result result = prepare(index);
        lock.lock();
        end(cost);
        m_nextToTake = index + 1;
        m_changed.notify_all();
        return result;
    }
    // Waiting, the taker lends a hand with the parts of pages in hand.
    while (!m_results[index].has_value()) {
        if (!runOnePart(lock)) {
            m_changed.wait(lock);
        }
    }
    Result result = std::move(*m_results[index]);
    m_results[index].reset();
    m_bytesHeld -= HeldBytes(result);
    m_nextToTake = index + 1;
    m_changed.notify_all();
    return result;
}
