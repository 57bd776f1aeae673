/*
 * Fits the generic ordered queue to the pages of a build. The constructor wraps the caller's cost
 * and work functions for it, and from then on planning, ordering, budgets and waiting are the
 * queue's business. Each page, whether taken in its turn or prepared aside, is made through
 * Prepare, which pairs the page with the messages captured meanwhile and turns a lack of memory
 * into an outcome of that page.
 */
#include "buildjob/PreparationQueue.h"

#include "concurrency/ThreadCount.h"
#include "imaging/ImagingStatus.h"
#include "platform/MessageCapture.h"

#include <algorithm>
#include <new>

namespace {

concurrency::OrderedQueue::Options QueueOptions(int threads, size_t lookahead, int64_t budget,
                                                bool responsiveTaker) {
    concurrency::OrderedQueue::Options options;
    options.threads = threads;
    options.budget = budget;
    // A lookahead of 0 is raised to 1, so that the next page to take can be planned at all.
    options.maxAhead = std::max<size_t>(lookahead, 1);
    options.takerRunsItems = !responsiveTaker;
    options.inPartsAtOnce = PreparationQueue::kPagesInPartsAtOnce;
    // The encoded pages waiting for their turn behind a slow one.
    options.heldBudget = PreparationQueue::kHeldPagesBudget;
    // A few large lossless pages share their strips among every thread.
    options.workersAtMostItems = false;
    return options;
}

} // namespace

PreparationQueue::PreparationQueue(size_t itemCount, Work work, Cost cost, int threads,
                                   size_t lookahead, int64_t budget, bool responsiveTaker)
    : m_queue(
          itemCount,
          [cost = std::move(cost)](size_t index) {
              // Without a cost function each page counts with the default PreparationCost.
              const PreparationCost measured = cost ? cost(index) : PreparationCost();
              return concurrency::WorkCost{measured.bytes, measured.inParts};
          },
          [work = std::move(work)](size_t index) { return Prepare([&] { return work(index); }); },
          &PreparationQueue::HeldBytes, QueueOptions(threads, lookahead, budget, responsiveTaker)) {
}

int PreparationQueue::ThreadCount(int requested) {
    return concurrency::ThreadCount(requested);
}

size_t PreparationQueue::Lookahead(int threads) {
    // Up to 16 threads give 256 pages, 32 threads give 512. A count below 1 is raised to 1 before
    // the cast, since a negative one would become a huge size_t.
    return std::max<size_t>(256, 16 * static_cast<size_t>(std::max(threads, 1)));
}

PreparationQueue::Result PreparationQueue::take(size_t index, const concurrency::WaitHook& wait) {
    return m_queue.take(index, wait);
}

PreparationQueue::Result PreparationQueue::prepareAside(const std::function<PreparedPage()>& work,
                                                        const concurrency::WaitHook& wait) {
    Result result;
    m_queue.runAside([&] { result = Prepare(work); }, wait);
    return result;
}

PreparationQueue::Result PreparationQueue::Prepare(const std::function<PreparedPage()>& work) {
    Result result;
    // Stands outside the try block, so that what was said before memory ran out is still there to
    // be read below.
    const platform::ThreadMessageCapture capture;
    try {
        result.page = work();
    } catch (const std::bad_alloc&) {
        // The assignment above did not take place, so the page is still the default one, without
        // data. Other exceptions are not caught here.
        result.page.outcome = PreparedOutcome::ImagingError;
        result.page.imagingStatus = imaging::IMAGING_OUT_OF_MEMORY;
    }
    result.libraryMessages = capture.messages();
    return result;
}

int64_t PreparationQueue::HeldBytes(const Result& result) {
    // Counts the encoded picture and its alpha, the two PNG or JPEG buffers of a page.
    return static_cast<int64_t>(result.page.data.size() + result.page.softMask.size());
}
