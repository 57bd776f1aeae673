#pragma once

#include "buildjob/PagePreparation.h"
#include "concurrency/OrderedQueue.h"

#include <QStringList>
#include <cstdint>
#include <functional>

// The pages of a build prepared on worker threads ahead of the page assembly,
// which takes them strictly in list order (concurrency/OrderedQueue.h: the
// costliest page first, within a memory budget that also bounds how far ahead
// the pages are planned). What the image libraries say while a page is
// prepared stays with that page, and a page whose preparation runs out of
// memory fails alone.
class PreparationQueue {
  public:
    struct Result {
        PreparedPage page;
        // What the image libraries said while the page was prepared.
        QStringList libraryMessages;
    };
    // Prepares the page of item `index`; runs on any thread.
    using Work = std::function<PreparedPage(size_t index)>;
    // What preparing item `index` takes; runs on any thread before the work
    // is started, in list order.
    using Cost = std::function<PreparationCost(size_t index)>;

    // threads: how many threads prepare pages at most, the taker's among
    // them unless it is responsive (so 1 means the taker alone); lookahead:
    // how many pages from the next one to take may be planned at most;
    // budget: the bytes the pages being prepared and those waiting to be
    // taken may take together (0 for no limit); a responsive taker (a
    // window's thread) prepares no page itself while a worker can.
    PreparationQueue(size_t itemCount, Work work, Cost cost, int threads, size_t lookahead,
                     int64_t budget, bool responsiveTaker = false);

    // The page of item `index`; items are taken in order, each once. Waits for
    // a worker that has the page in hand, or prepares it here when none has
    // and the taker is not responsive; wait runs meanwhile, a few
    // milliseconds apart.
    Result take(size_t index, const concurrency::WaitHook& wait = {});
    // Prepares one more page by work, on a worker while the taker waits.
    Result prepareAside(const std::function<PreparedPage()>& work,
                        const concurrency::WaitHook& wait = {});
    // Starts no more pages and waits for those in hand, which are dropped.
    void finish(const concurrency::WaitHook& wait = {}) { m_queue.finish(wait); }

    // The worker count for a requested one: requested when above 0, else one
    // per core.
    static int ThreadCount(int requested);
    // The most pages planned ahead for a worker count: the budget is what
    // bounds the look-ahead; this only keeps the plans of small pages from
    // running far ahead of a slow one.
    static size_t Lookahead(int threads);
    // Pages compressed in parts are begun while those in hand cost no more
    // together than this many of the costliest such page measured yet (one
    // is always allowed): two of the largest, one decoded while the other's
    // parts keep the threads busy, and smaller ones beside them. More would
    // only hold their pixels in memory meanwhile.
    static constexpr double kPagesInPartsAtOnce = 2.5;
    // What the pages prepared and not taken yet may hold: hundreds of
    // re-encoded photos, so that the threads go on past a slow page, and
    // memory stays flat however long the list.
    static constexpr int64_t kHeldPagesBudget = int64_t(64) << 20;

  private:
    static Result Prepare(const std::function<PreparedPage()>& work);
    static int64_t HeldBytes(const Result& result);

    concurrency::OrderedWork<Result> m_queue;
};
