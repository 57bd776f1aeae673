#pragma once

#include "buildjob/PagePreparation.h"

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
// fit in a memory budget (one page is always allowed, however large). Nothing
// waits on a worker that was never started: a page no worker has claimed is
// prepared by the thread that takes it, so that without any worker thread the
// build still runs, on the calling thread.
class PreparationQueue {
  public:
    struct Result {
        PreparedPage page;
        // What the image libraries said while the page was prepared.
        QStringList libraryMessages;
    };
    // Prepares the page of item `index`; runs on any thread.
    using Work = std::function<PreparedPage(size_t index)>;
    // About the bytes that preparing item `index` takes at its peak, which
    // also ranks the work; runs on a worker before the work is started.
    using Cost = std::function<int64_t(size_t index)>;

    // threads: how many threads prepare pages at most, the taker's among
    // them (so 1 means the taker alone); lookahead: how many pages
    // from the next one to take may be started or wait finished; budget: the
    // bytes the pages being prepared may take together (0 for no limit).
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

  private:
    void runWorker();
    Result prepare(size_t index);
    int64_t measure(size_t index) const;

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
    size_t m_nextToTake = 0;
    int64_t m_bytesInFlight = 0;
    int m_inFlight = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_workers;
};

struct PageImageOptions;

// About the bytes that preparing the page of the image file at path takes at
// its peak, read from the file's header: the decoded image with its copies, or
// the file alone for a JPEG that goes in unchanged; 0 when the header cannot
// be read (such a file fails at once).
int64_t EstimatedPreparationBytes(const QString& path, const PageImageOptions& options);
