#include "buildjob/PreparationQueue.h"

#include "concurrency/Parts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

// The queue that prepares pages ahead on threads of its own: the order it
// hands them over in, its memory budget, and the parts of pages it shares out.

namespace {

// Workers that finish out of order, at random: every page is handed over once,
// in order, and what was made ahead of a stop is waited for and dropped.
TEST(PreparationQueue, HandsPagesOverInOrderWhateverOrderTheyFinishIn) {
    for (const int threads : {1, 3, 16}) {
        SCOPED_TRACE(threads);
        std::mutex mutex;
        std::multiset<size_t> prepared;
        std::atomic<int> running{0};
        std::atomic<int> mostRunning{0};
        const size_t count = 60;
        {
            PreparationQueue queue(
                count,
                [&](size_t index) {
                    const int now = ++running;
                    int most = mostRunning.load();
                    while (now > most && !mostRunning.compare_exchange_weak(most, now)) {
                    }
                    // Pages early in the list take longest.
                    std::this_thread::sleep_for(
                        std::chrono::microseconds((count - index) * 50 + (index % 7) * 300));
                    {
                        const std::lock_guard lock(mutex);
                        prepared.insert(index);
                    }
                    --running;
                    PreparedPage page;
                    page.sourceSize = int64_t(index);
                    return page;
                },
                {}, threads, PreparationQueue::Lookahead(threads), 0);
            for (size_t index = 0; index < 40; ++index) {
                EXPECT_EQ(queue.take(index).page.sourceSize, int64_t(index));
            }
        }
        // Stopped after 40: at most the look-ahead was made beyond them, and
        // nothing twice.
        EXPECT_LE(prepared.size(), 40 + PreparationQueue::Lookahead(threads));
        EXPECT_EQ(std::set<size_t>(prepared.begin(), prepared.end()).size(), prepared.size());
        // The workers, and the taker when it finds a page no worker has begun.
        EXPECT_LE(mostRunning.load(), threads);
    }
}

// Pages whose cost exceeds the budget run one at a time; one alone always runs.
TEST(PreparationQueue, PagesBeyondTheBudgetRunOneAtATime) {
    std::atomic<int> running{0};
    std::atomic<int> mostRunning{0};
    PreparationQueue queue(
        12,
        [&](size_t) {
            const int now = ++running;
            int most = mostRunning.load();
            while (now > most && !mostRunning.compare_exchange_weak(most, now)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            --running;
            return PreparedPage();
        },
        [](size_t) {
            return PreparationCost{600, false};
        },
        8, 12, 1000);
    for (size_t index = 0; index < 12; ++index) {
        queue.take(index);
    }
    EXPECT_EQ(mostRunning.load(), 1);
}

// The costliest page of the window starts first, even when its cost is the
// last to be known: it would otherwise set the end of the whole build.
TEST(PreparationQueue, TheCostliestPageStartsFirstOnceAllAreMeasured) {
    std::mutex mutex;
    std::vector<size_t> started; // by the workers; the taker makes what none has begun
    const std::thread::id taker = std::this_thread::get_id();
    {
        PreparationQueue queue(
            8,
            [&](size_t index) {
                if (std::this_thread::get_id() != taker) {
                    const std::lock_guard lock(mutex);
                    started.push_back(index);
                }
                // Long enough that the taker, busy with the first pages,
                // leaves the choice of the others to the workers.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                return PreparedPage();
            },
            [](size_t index) {
                if (index == 6) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    return PreparationCost{1000, false};
                }
                return PreparationCost{int64_t(index), false};
            },
            4, 8, 0);
        for (size_t index = 0; index < 8; ++index) {
            queue.take(index);
        }
    }
    // The three workers start at once: 6 is among their first pages.
    ASSERT_GE(started.size(), 3u);
    EXPECT_NE(std::find(started.begin(), started.begin() + 3, 6u), started.begin() + 3);
}

// A page's parts are run by the threads that have no page of their own in
// hand, each part once; with one thread, all on it.
TEST(PreparationQueue, ThreadsTakeOnThePartsOfPagesInHand) {
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        std::mutex mutex;
        std::multiset<size_t> partsRun;
        std::set<std::thread::id> partThreads;
        const size_t pages = 6;
        const size_t partsPerPage = 40;
        {
            PreparationQueue queue(
                pages,
                [&](size_t index) {
                    concurrency::RunParts(partsPerPage, [&](size_t part) {
                        std::this_thread::sleep_for(std::chrono::microseconds(300));
                        const std::lock_guard lock(mutex);
                        partsRun.insert(index * partsPerPage + part);
                        partThreads.insert(std::this_thread::get_id());
                    });
                    PreparedPage page;
                    page.sourceSize = int64_t(index);
                    return page;
                },
                [](size_t) {
                    return PreparationCost{100, true};
                },
                threads, PreparationQueue::Lookahead(threads), 0);
            for (size_t index = 0; index < pages; ++index) {
                EXPECT_EQ(queue.take(index).page.sourceSize, int64_t(index));
            }
        }
        EXPECT_EQ(partsRun.size(), pages * partsPerPage);
        EXPECT_EQ(std::set<size_t>(partsRun.begin(), partsRun.end()).size(), partsRun.size());
        if (threads == 1) {
            EXPECT_EQ(partThreads, std::set<std::thread::id>{std::this_thread::get_id()});
        } else {
            EXPECT_GT(partThreads.size(), 1u);
            EXPECT_LE(partThreads.size(), size_t(threads));
        }
    }
}

// Pages compressed in parts run together only while they cost no more than
// two and a half of the costliest: two large ones, or one with small ones;
// other pages are not held back by them.
TEST(PreparationQueue, PagesInPartsShareWhatTheLargestCosts) {
    struct Case {
        const char* name;
        std::vector<PreparationCost> costs;
        int64_t mostCost; // of the pages in parts the workers run at once
    };
    const std::vector<PreparationCost> large(10, PreparationCost{100, true});
    std::vector<PreparationCost> mixed(12, PreparationCost{20, true});
    mixed[0] = mixed[5] = PreparationCost{100, true};
    for (const Case& c : {Case{"large", large, 200}, Case{"mixed", mixed, 240}}) {
        SCOPED_TRACE(c.name);
        std::mutex mutex;
        int64_t running = 0;
        int64_t mostRunning = 0;
        const auto costs = c.costs;
        const std::thread::id taker = std::this_thread::get_id();
        PreparationQueue queue(
            costs.size(),
            [&](size_t index) {
                // The taker makes a page no worker has begun, whatever the
                // others cost: the workers make room for it, not it for them.
                const int64_t cost = std::this_thread::get_id() == taker ? 0 : costs[index].bytes;
                {
                    const std::lock_guard lock(mutex);
                    running += cost;
                    mostRunning = std::max(mostRunning, running);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
                const std::lock_guard lock(mutex);
                running -= cost;
                return PreparedPage();
            },
            [&](size_t index) { return costs[index]; }, 8, costs.size(), 0);
        for (size_t index = 0; index < costs.size(); ++index) {
            queue.take(index);
        }
        EXPECT_LE(mostRunning, c.mostCost);
    }

    // Pages not in parts run beside each other: the first waits for a second.
    std::mutex mutex;
    std::condition_variable started;
    int begun = 0;
    bool metAnother = false;
    PreparationQueue queue(
        4,
        [&](size_t index) {
            std::unique_lock lock(mutex);
            ++begun;
            started.notify_all();
            if (index == 0) {
                metAnother =
                    started.wait_for(lock, std::chrono::seconds(20), [&] { return begun >= 2; });
            }
            return PreparedPage();
        },
        [](size_t) {
            return PreparationCost{100, false};
        },
        4, 4, 0);
    for (size_t index = 0; index < 4; ++index) {
        queue.take(index);
    }
    EXPECT_TRUE(metAnother);
}

// Pages prepared but not taken yet hold their data: they count against the
// budget, so that the workers do not run far ahead of a slow first page.
TEST(PreparationQueue, PagesWaitingToBeTakenCountAgainstTheBudget) {
    std::atomic<int> prepared{0};
    PreparationQueue queue(
        12,
        [&](size_t) {
            ++prepared;
            PreparedPage page;
            page.data.assign(400, 1);
            return page;
        },
        [](size_t) {
            return PreparationCost{400, false};
        },
        8, 12, 1000);
    // Two fit at first; once they are done their 800 bytes leave no room.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_LE(prepared.load(), 2);
    for (size_t index = 0; index < 12; ++index) {
        EXPECT_EQ(queue.take(index).page.data.size(), 400u);
    }
    EXPECT_EQ(prepared.load(), 12);
}

} // namespace
