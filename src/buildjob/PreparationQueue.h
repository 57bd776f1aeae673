#pragma once

#include "buildjob/PagePreparation.h"
#include "imaging/ParallelParts.h"

#include <QStringList>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The pages of a build prepared on worker threads ahead of the page assembly,
// which takes them strictly in list order. Work is started within a window of
// pages after the one taken last (a few more than twice the worker count), the
// costliest page of the window first, and only while the pages being prepared
// and those prepared but not taken yet fit in a memory budget (one page is
// always allowed, however large); of the pages compressed in parts, only what
// a few of the largest cost. A thread that is free takes on parts of the pages
// in hand before it begins another page, and so does the taker while it
// waits. Nothing waits on a worker that was never started: a page no worker
// has claimed is prepared by the thread that takes it, so that without any
// worker thread the build still runs, on the calling thread.
class PreparationQueue {
  public:
    struct Result {
        PreparedPage page;
        // What the image libraries said while the page was prepared.
        QStringList libraryMessages;
    };
    // Prepares the page of item `index`; runs on any thread.
    using Work = std::function<PreparedPage(size_t index)>;
    // What preparing item `index` takes; runs on a worker before the work is
    // started.
    using Cost = std::function<PreparationCost(size_t index)>;

    // threads: how many threads prepare pages at most, the taker's among
    // them (so 1 means the taker alone); lookahead: how many pages
    // from the next one to take may be started or wait finished; budget: the
    // bytes the pages being prepared and those waiting to be taken may take
    // together (0 for no limit).
    PreparationQueue(size_t itemCount, Work work, Cost cost, int threads, size_t lookahead,
                     int64_t budget);
    // Stops starting work, waits for the pages in hand and drops them.
    ~PreparationQueue();
    PreparationQueue(const PreparationQueue&) = delete;
    PreparationQueue& operator=(const PreparationQueue&) = delete;

    // The page of item `index` is prepared and can be taken without waiting.
    bool isReady(size_t index);
    // The page of item `index`; items are taken in order, each once. Waits for
    // a worker that has the page in hand, or prepares it here when none has.
    Result take(size_t index);

    // The worker count for a requested one: requested when above 0, else one
    // per core.
    static int ThreadCount(int requested);
    // The default look-ahead for a worker count.
    static size_t Lookahead(int threads);
    // Pages compressed in parts are begun while those in hand cost no more
    // together than this many of the costliest such page measured yet (one
    // is always allowed): two of the largest, one decoded while the other's
    // parts keep the threads busy, and smaller ones beside them. More would
    // only hold their pixels in memory meanwhile.
    static constexpr double kPagesInPartsAtOnce = 2.5;

  private:
    // The parts of one page's work (ParallelParts.h) that threads take on.
    struct PartJob {
        size_t page = 0;
        const std::function<void(size_t)>* part = nullptr;
        size_t count = 0;
        size_t next = 0; // the first part not begun
        size_t done = 0;
    };
    // Hands the parts of the page a thread prepares to the queue's threads.
    class PageParts : public imaging::PartHelpers {
      public:
        PageParts(PreparationQueue& queue, size_t page) : m_queue(queue), m_page(page) {}
        void run(size_t count, const std::function<void(size_t)>& part) override {
            m_queue.runParts(m_page, count, part);
        }

      private:
        PreparationQueue& m_queue;
        size_t m_page;
    };

    void runWorker();
    Result prepare(size_t index);
    PreparationCost measure(size_t index) const;
    // Keeps the measured cost of a page; the lock is held.
    void record(size_t index, const PreparationCost& cost);
    void runParts(size_t page, size_t count, const std::function<void(size_t)>& part);
    // Runs one part not begun of the earliest page that has one, the lock
    // released meanwhile; false when there is none.
    bool runOnePart(std::unique_lock<std::mutex>& lock);
    // Claims the page and counts it in the work in hand; end counts it out
    // with what begin counted.
    PreparationCost begin(size_t index);
    void end(const PreparationCost& cost);
    static int64_t HeldBytes(const Result& result);

    static constexpr int64_t kUnmeasured = -1;
    static constexpr int64_t kMeasuring = -2;

    const Work m_work;
    const Cost m_cost;
    const size_t m_lookahead;
    const int64_t m_budget;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::optional<Result>> m_results;
    std::vector<bool> m_claimed; // by a worker or the taker
    std::vector<int64_t> m_costs;
    std::vector<bool> m_inParts;
    size_t m_nextToTake = 0;
    int64_t m_bytesInFlight = 0; // pages being prepared
    int64_t m_bytesHeld = 0;     // the data of pages prepared, not taken yet
    int m_inFlight = 0;
    int m_inPartsInFlight = 0;
    int64_t m_inPartsBytesInFlight = 0;
    int64_t m_largestInParts = 0;     // the costliest page in parts measured yet
    std::vector<PartJob*> m_partJobs; // jobs with parts not begun, by page
    std::condition_variable m_partsDone;
    bool m_stopping = false;
    // Whether parts go to the workers; set before the first one starts.
    const bool m_partsShared;
    std::vector<std::thread> m_workers;
};
