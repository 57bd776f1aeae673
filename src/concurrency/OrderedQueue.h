#pragma once

// Work on a list of items that runs on a few threads ahead of a taker, which
// takes the items' results strictly in list order. The one scheduler of the
// program: the build's pages and the drop's probes both run on it.
//
// - Ahead of the taker, the items are measured in list order, as far as the
//   memory they would take together fits in the budget (and no further than
//   maxAhead items): the look-ahead is bounded by bytes, not by items.
// - Among the items measured and not begun, the costliest begins first, so
//   that a large one ends about when the small ones around it do. It waits for
//   memory rather than let smaller ones past it; only the item the taker
//   waits for may always begin, however large, so that the queue never stalls
//   on results nobody can take yet.
// - Items whose work falls into parts (RunParts) begin only while those in
//   hand cost no more together than inPartsAtOnce of the costliest such item:
//   their parts keep the threads busy, and more would only hold memory.
// - A thread that is free takes on parts of the items in hand before it
//   begins another item, and so does a taker while it waits.
// - A taker that may run items runs the one it waits for when no thread has
//   claimed it, and other work while a thread has; a taker that must stay
//   responsive (a window's thread) runs only parts, and its wait hook between
//   them. Where no thread could be
//   started at all, every item runs on the taker.
//
// What an item makes never depends on the thread that ran it or the order the
// items ran in, so the results are the same with any number of threads.

#include "concurrency/Parts.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace concurrency {

// What one item's work takes, known before it begins.
struct WorkCost {
    // About the bytes at the peak of the work; also ranks the items.
    int64_t bytes = 0;
    // The work falls into parts that every thread can take on (RunParts).
    bool inParts = false;
};

// Called over and over while a taker waits, a few milliseconds apart: a
// window's thread keeps the window painted through it.
using WaitHook = std::function<void()>;

// Starts a thread that runs the function; throws std::system_error (or
// std::bad_alloc) when the system refuses one.
using ThreadStarter = std::function<std::thread(std::function<void()>)>;

class OrderedQueue {
  public:
    struct Options {
        // Threads that work on items at most, the taker's among them when it
        // runs items (so 1 means the taker alone).
        int threads = 1;
        // The bytes that the work in hand, the results not taken yet and the
        // items measured but not begun may take together; 0 for no limit.
        int64_t budget = 0;
        // The bytes the results not taken yet may hold before no item but the
        // one the taker waits for begins; 0 for no share of their own. Behind
        // a slow item, the results of the fast ones would otherwise pile up
        // as far as the look-ahead reaches.
        int64_t heldBudget = 0;
        // Items measured ahead of the next one to take, at most.
        size_t maxAhead = 256;
        // Whether the taker runs whole items (else only parts, and its hook).
        bool takerRunsItems = true;
        // Whether no more threads start than there are items; items whose
        // work falls into parts can keep more busy.
        bool workersAtMostItems = true;
        double inPartsAtOnce = 2.5;
        ThreadStarter startThread = {}; // empty: std::thread
    };
    // What item `index` takes; runs on any thread, in list order, before the
    // item's work. An exception counts as no cost.
    using Measure = std::function<WorkCost(size_t index)>;
    // The work of item `index`: returns the bytes its result holds until it is
    // taken. Runs on any thread, once per item (again after redo).
    using Run = std::function<int64_t(size_t index)>;

    OrderedQueue(size_t itemCount, Measure measure, Run run, Options options);
    // Stops beginning items and waits for those in hand.
    ~OrderedQueue();
    OrderedQueue(const OrderedQueue&) = delete;
    OrderedQueue& operator=(const OrderedQueue&) = delete;

    // Waits until item `index` has run; items are taken in order, each once.
    // The exception its work threw is thrown here.
    void take(size_t index, const WaitHook& wait = {});
    // Runs one more piece of work on a thread of the queue, before any new
    // item, while the taker waits (or on the taker, as take would).
    void runAside(const std::function<void()>& work, const WaitHook& wait = {});
    // Begins no more items, then waits for those in hand.
    void finish(const WaitHook& wait = {});

  private:
    class ItemParts;
    struct PartJob {
        size_t item = 0;
        const std::function<void(size_t)>* part = nullptr;
        size_t count = 0;
        size_t next = 0; // the first part not begun
        size_t done = 0;
    };
    enum class State { Unmeasured, Measuring, Measured, Running, Done, Taken };
    struct Item {
        State state = State::Unmeasured;
        WorkCost cost;
        int64_t heldBytes = 0;
        std::exception_ptr failure;
    };
    struct AsideJob {
        const std::function<void()>* work = nullptr;
        bool done = false;
        std::exception_ptr failure;
    };

    void runWorker();
    // One step of work for a thread; false when there is none now. The lock
    // is released while the work runs.
    bool workOnce(std::unique_lock<std::mutex>& lock, bool mayRunItems);
    bool runOnePart(std::unique_lock<std::mutex>& lock);
    bool measureNext(std::unique_lock<std::mutex>& lock);
    int64_t measuringBytes() const;
    void runItem(std::unique_lock<std::mutex>& lock, size_t index);
    // The item a thread should begin now, or itemCount when none.
    size_t chooseItem() const;
    bool fitsBudget(int64_t bytes) const;
    // Whether the items not begun would keep the threads but one busy longer
    // than item takes.
    bool workWaitingOutweighs(size_t item);
    // The parts of item's work, shared with the queue's threads.
    void runParts(size_t item, size_t count, const std::function<void(size_t)>& part);
    void waitSlice(std::unique_lock<std::mutex>& lock, const WaitHook& wait);

    const Measure m_measure;
    const Run m_run;
    const Options m_options;

    std::mutex m_mutex;
    // Each wakes only those it concerns: a change that lets one item begin
    // wakes one worker, which wakes the next as it takes the work on.
    std::condition_variable m_workerWake;
    std::condition_variable m_takerWake; // the taker, and finish
    std::condition_variable m_partsDone;
    std::vector<Item> m_items;
    size_t m_nextToTake = 0;
    size_t m_nextToMeasure = 0;
    int m_measuring = 0;
    int64_t m_bytesMeasured = 0; // items measured, not begun
    // Of every item measured: items being measured are taken to cost their
    // mean meanwhile, so that threads measuring at once cannot each look
    // past the budget.
    size_t m_measuredCount = 0;
    int64_t m_measuredBytesTotal = 0;
    int64_t m_bytesRunning = 0;
    int64_t m_bytesHeld = 0;
    int m_running = 0;
    int m_inPartsRunning = 0;
    int64_t m_inPartsBytesRunning = 0;
    int64_t m_largestInParts = 0;
    std::vector<PartJob*> m_partJobs; // with parts not begun, by item
    std::vector<AsideJob*> m_asideJobs;
    bool m_stopping = false;
    std::vector<std::thread> m_workers;
};

// An OrderedQueue whose items make results of one type, kept until taken.
template <typename Result> class OrderedWork {
  public:
    using Work = std::function<Result(size_t index)>;
    // The bytes a result holds until it is taken.
    using HeldBytes = std::function<int64_t(const Result&)>;

    OrderedWork(size_t itemCount, OrderedQueue::Measure measure, Work work, HeldBytes heldBytes,
                OrderedQueue::Options options)
        : m_work(std::move(work)), m_heldBytes(std::move(heldBytes)), m_results(itemCount),
          m_queue(
              itemCount, std::move(measure),
              [this](size_t index) {
                  m_results[index] = m_work(index);
                  return m_heldBytes ? m_heldBytes(*m_results[index]) : 0;
              },
              std::move(options)) {}

    Result take(size_t index, const WaitHook& wait = {}) {
        m_queue.take(index, wait);
        Result result = std::move(*m_results[index]);
        m_results[index].reset();
        return result;
    }
    void runAside(const std::function<void()>& work, const WaitHook& wait = {}) {
        m_queue.runAside(work, wait);
    }
    void finish(const WaitHook& wait = {}) { m_queue.finish(wait); }

  private:
    const Work m_work;
    const HeldBytes m_heldBytes;
    // Each slot is written by the thread that runs its item, and read by the
    // taker once the queue has seen the item done.
    std::vector<std::optional<Result>> m_results;
    // Last, so that its threads end before the results go.
    OrderedQueue m_queue;
};

} // namespace concurrency
