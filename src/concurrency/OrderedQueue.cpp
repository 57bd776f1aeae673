#include "concurrency/OrderedQueue.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <new>
#include <system_error>

namespace concurrency {

namespace {

// How long a taker with a wait hook waits before it calls the hook again.
constexpr std::chrono::milliseconds kWaitSlice{4};

} // namespace

// The parts of an item's work go to the queue's threads.
class OrderedQueue::ItemParts : public PartRunner {
  public:
    ItemParts(OrderedQueue& queue, size_t item) : m_queue(queue), m_item(item) {}
    void run(size_t count, const std::function<void(size_t)>& part) override {
        m_queue.runParts(m_item, count, part);
    }
    bool otherWorkOutweighs() override { return m_queue.workWaitingOutweighs(m_item); }

  private:
    OrderedQueue& m_queue;
    size_t m_item;
};

OrderedQueue::OrderedQueue(size_t itemCount, Measure measure, Run run, Options options)
    : m_measure(std::move(measure)), m_run(std::move(run)), m_options(std::move(options)),
      m_items(itemCount) {
    const size_t threads = static_cast<size_t>(std::max(m_options.threads, 1));
    size_t wanted = m_options.takerRunsItems ? threads - 1 : threads;
    if (m_options.workersAtMostItems || itemCount == 0) {
        wanted = std::min(wanted, itemCount);
    }
    m_workers.reserve(wanted);
    for (size_t i = 0; i < wanted; ++i) {
        // A thread the system refuses leaves its share to the others, and
        // with none at all to the taker.
        try {
            auto body = [this] { runWorker(); };
            m_workers.push_back(m_options.startThread ? m_options.startThread(body)
                                                      : std::thread(body));
        } catch (const std::system_error&) {
            break;
        } catch (const std::bad_alloc&) {
            break;
        }
    }
}

OrderedQueue::~OrderedQueue() {
    finish();
}

bool OrderedQueue::fitsBudget(int64_t bytes) const {
    if (m_options.heldBudget > 0 && m_bytesHeld > m_options.heldBudget) {
        return false;
    }
    if (m_options.budget <= 0 || (m_running == 0 && m_bytesHeld == 0)) {
        return true;
    }
    return m_bytesRunning + m_bytesHeld + bytes <= m_options.budget;
}

size_t OrderedQueue::chooseItem() const {
    const size_t none = m_items.size();
    const int64_t partsRoom =
        static_cast<int64_t>(m_options.inPartsAtOnce * static_cast<double>(m_largestInParts)) -
        m_inPartsBytesRunning;
    size_t chosen = none;
    for (size_t i = m_nextToTake; i < m_nextToMeasure; ++i) {
        const Item& item = m_items[i];
        if (item.state != State::Measured) {
            continue;
        }
        // Pages in parts beyond their share are passed over: the threads
        // have work enough from those in hand.
        const bool partsFull =
            item.cost.inParts && m_inPartsRunning > 0 && item.cost.bytes > partsRoom;
        if (!partsFull && (chosen == none || item.cost.bytes > m_items[chosen].cost.bytes)) {
            chosen = i;
        }
    }
    if (chosen != none && fitsBudget(m_items[chosen].cost.bytes)) {
        return chosen;
    }
    // The item the taker waits for unblocks the results held after it.
    if (m_nextToTake < m_items.size() && m_items[m_nextToTake].state == State::Measured) {
        return m_nextToTake;
    }
    return none;
}

int64_t OrderedQueue::measuringBytes() const {
    if (m_measuring == 0 || m_measuredCount == 0) {
        return 0;
    }
    return m_measuring * (m_measuredBytesTotal / static_cast<int64_t>(m_measuredCount));
}

bool OrderedQueue::measureNext(std::unique_lock<std::mutex>& lock) {
    const size_t index = m_nextToMeasure;
    if (index >= m_items.size() ||
        index >= m_nextToTake + std::max<size_t>(m_options.maxAhead, 1)) {
        return false;
    }
    // Ahead of the taker, only as far as the budget could hold it all.
    if (index > m_nextToTake && m_options.budget > 0 &&
        m_bytesRunning + m_bytesHeld + m_bytesMeasured + measuringBytes() >= m_options.budget) {
        return false;
    }
    ++m_nextToMeasure;
    ++m_measuring;
    m_items[index].state = State::Measuring;
    // Another thread may measure the next one meanwhile.
    m_workerWake.notify_one();
    lock.unlock();
    WorkCost cost;
    try {
        cost = m_measure ? m_measure(index) : WorkCost();
    } catch (...) {
        cost = WorkCost();
    }
    cost.bytes = std::max<int64_t>(cost.bytes, 0);
    lock.lock();
    --m_measuring;
    Item& item = m_items[index];
    item.cost = cost;
    item.state = State::Measured;
    m_bytesMeasured += cost.bytes;
    ++m_measuredCount;
    m_measuredBytesTotal += cost.bytes;
    if (cost.inParts) {
        m_largestInParts = std::max(m_largestInParts, cost.bytes);
    }
    m_workerWake.notify_one();
    if (index == m_nextToTake || m_stopping) {
        m_takerWake.notify_all();
    }
    return true;
}

void OrderedQueue::runItem(std::unique_lock<std::mutex>& lock, size_t index) {
    Item& item = m_items[index];
    const WorkCost cost = item.cost;
    item.state = State::Running;
    m_bytesMeasured -= cost.bytes;
    ++m_running;
    m_bytesRunning += cost.bytes;
    if (cost.inParts) {
        ++m_inPartsRunning;
        m_inPartsBytesRunning += cost.bytes;
    }
    // Another item may begin beside this one.
    m_workerWake.notify_one();
    lock.unlock();
    int64_t held = 0;
    std::exception_ptr failure;
    try {
        ItemParts parts(*this, index);
        const ScopedPartRunner runner(&parts);
        held = std::max<int64_t>(m_run(index), 0);
    } catch (...) {
        failure = std::current_exception();
    }
    lock.lock();
    --m_running;
    m_bytesRunning -= cost.bytes;
    if (cost.inParts) {
        --m_inPartsRunning;
        m_inPartsBytesRunning -= cost.bytes;
    }
    // Until it is taken, what the result holds counts against the budget.
    item.heldBytes = held;
    item.failure = failure;
    item.state = State::Done;
    m_bytesHeld += held;
    // The memory and the room for parts it leaves may let another begin.
    m_workerWake.notify_one();
    if (index == m_nextToTake || m_stopping) {
        m_takerWake.notify_all();
    }
}

bool OrderedQueue::runOnePart(std::unique_lock<std::mutex>& lock) {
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

void OrderedQueue::runParts(size_t item, size_t count, const std::function<void(size_t)>& part) {
    PartJob job;
    job.item = item;
    job.part = &part;
    job.count = count;
    std::unique_lock lock(m_mutex);
    // The earliest item's parts first: it is taken sooner.
    const auto at = std::find_if(m_partJobs.begin(), m_partJobs.end(),
                                 [item](const PartJob* other) { return other->item > item; });
    m_partJobs.insert(at, &job);
    m_workerWake.notify_all();
    m_takerWake.notify_all();
    // The thread whose work it is runs its own parts as long as some are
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

bool OrderedQueue::workOnce(std::unique_lock<std::mutex>& lock, bool mayRunItems) {
    // The items in hand first: they are taken sooner, and hold memory.
    if (runOnePart(lock)) {
        return true;
    }
    if (!m_asideJobs.empty()) {
        AsideJob* job = m_asideJobs.front();
        m_asideJobs.erase(m_asideJobs.begin());
        lock.unlock();
        try {
            (*job->work)();
        } catch (...) {
            job->failure = std::current_exception();
        }
        lock.lock();
        job->done = true;
        m_takerWake.notify_all();
        return true;
    }
    if (m_stopping || !mayRunItems) {
        return false;
    }
    // Every item that can be seen is measured before one is chosen: a large
    // item measured last would otherwise begin last.
    if (measureNext(lock)) {
        return true;
    }
    if (m_measuring > 0) {
        return false;
    }
    const size_t chosen = chooseItem();
    if (chosen == m_items.size()) {
        return false;
    }
    runItem(lock, chosen);
    return true;
}

void OrderedQueue::runWorker() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (workOnce(lock, true)) {
            continue;
        }
        if (m_stopping) {
            return;
        }
        m_workerWake.wait(lock);
    }
}

void OrderedQueue::waitSlice(std::unique_lock<std::mutex>& lock, const WaitHook& wait) {
    if (!wait) {
        m_takerWake.wait(lock);
        return;
    }
    m_takerWake.wait_for(lock, kWaitSlice);
    lock.unlock();
    wait();
    lock.lock();
}

bool OrderedQueue::workWaitingOutweighs(size_t item) {
    const std::lock_guard lock(m_mutex);
    if (m_stopping || chooseItem() == m_items.size()) {
        return false;
    }
    // The items not begun, shared among the threads but this item's, against
    // what this item costs: costs in bytes stand in for times.
    const int64_t threads =
        static_cast<int64_t>(m_workers.size()) + (m_options.takerRunsItems ? 1 : 0);
    return m_bytesMeasured > m_items[item].cost.bytes * std::max<int64_t>(threads - 1, 1);
}

void OrderedQueue::take(size_t index, const WaitHook& wait) {
    std::unique_lock lock(m_mutex);
    assert(index == m_nextToTake && index < m_items.size());
    const bool runsItems = m_options.takerRunsItems || m_workers.empty();
    for (;;) {
        Item& item = m_items[index];
        if (item.state == State::Done) {
            break;
        }
        if (runsItems && item.state == State::Unmeasured && index == m_nextToMeasure) {
            measureNext(lock);
            continue;
        }
        if (runsItems && item.state == State::Measured) {
            runItem(lock, index);
            continue;
        }
        // Waiting, the taker lends a hand: with any work where it runs items,
        // else with the parts of items in hand.
        if (runsItems ? workOnce(lock, true) : runOnePart(lock)) {
            if (wait) {
                lock.unlock();
                wait();
                lock.lock();
            }
            continue;
        }
        waitSlice(lock, wait);
    }
    Item& item = m_items[index];
    item.state = State::Taken;
    m_bytesHeld -= item.heldBytes;
    item.heldBytes = 0;
    ++m_nextToTake;
    // The look-ahead moves on, and may go further in the memory freed.
    m_workerWake.notify_one();
    if (item.failure) {
        std::rethrow_exception(std::exchange(item.failure, nullptr));
    }
}

void OrderedQueue::runAside(const std::function<void()>& work, const WaitHook& wait) {
    if (m_options.takerRunsItems || m_workers.empty()) {
        work();
        return;
    }
    AsideJob job;
    job.work = &work;
    std::unique_lock lock(m_mutex);
    m_asideJobs.push_back(&job);
    m_workerWake.notify_one();
    while (!job.done) {
        if (!runOnePart(lock)) {
            waitSlice(lock, wait);
        }
    }
    if (job.failure) {
        std::rethrow_exception(job.failure);
    }
}

void OrderedQueue::finish(const WaitHook& wait) {
    {
        std::unique_lock lock(m_mutex);
        m_stopping = true;
        m_workerWake.notify_all();
        // A started item always ends: the workers finish those in hand.
        while (m_running > 0 || m_measuring > 0 || !m_asideJobs.empty()) {
            if (!runOnePart(lock)) {
                waitSlice(lock, wait);
            }
        }
    }
    for (std::thread& worker : m_workers) {
        if (worker.joinable()) {
            worker.join();
        }
    }
}

} // namespace concurrency
