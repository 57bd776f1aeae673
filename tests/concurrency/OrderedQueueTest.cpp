#include "concurrency/OrderedQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <numeric>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

// The scheduler of the build's pages and the drop's probes: its order, its
// memory budget and look-ahead, a stop part-way, threads the system refuses,
// and the parts of one item shared out, as one table of cases.

namespace {

using concurrency::OrderedQueue;
using concurrency::OrderedWork;
using concurrency::WorkCost;
using namespace std::chrono_literals;

struct Case {
    std::string name = {};
    std::vector<int64_t> costs = {};
    int threads = 4;
    int startableThreads = 64; // threads beyond these are refused
    int64_t budget = 0;
    size_t maxAhead = 256;
    bool takerRunsItems = true;
    bool waitHook = false;
    size_t partsPerItem = 0;             // each item runs its work in this many parts
    size_t stopAfter = SIZE_MAX;         // the taker takes these, then stops the queue
    std::vector<size_t> startOrder = {}; // when the schedule is certain
    size_t mostMeasuredAhead = SIZE_MAX; // of the taker's next item, while it is held back
    int64_t heldBudget = 0;
    size_t mostBegunAhead = SIZE_MAX; // items begun while the taker is held back
    int64_t heldPerResult = 0;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

std::vector<int64_t> Costs(size_t count, int64_t each) {
    return std::vector<int64_t>(count, each);
}

// Everything the items did, seen from outside the queue.
struct Record {
    std::mutex mutex;
    std::vector<size_t> started;
    std::vector<bool> finished;
    std::vector<bool> measured;
    int64_t bytesRunning = 0;
    std::vector<std::string> budgetBreaches;
    std::set<std::thread::id> partThreads;
    std::vector<std::thread::id> itemThreads;
    size_t highestMeasured = 0;
    bool anyMeasured = false;
};

class OrderedQueueCase : public testing::TestWithParam<Case> {};

TEST_P(OrderedQueueCase, Schedules) {
    const Case& c = GetParam();
    const size_t count = c.costs.size();
    Record record;
    record.finished.assign(count, false);
    record.measured.assign(count, false);
    record.itemThreads.resize(count);
    std::atomic<bool> takerStarted{!c.startOrder.empty() ? false : true};
    std::atomic<int> hookCalls{0};

    OrderedQueue::Options options;
    options.threads = c.threads;
    options.budget = c.budget;
    options.maxAhead = c.maxAhead;
    options.heldBudget = c.heldBudget;
    options.takerRunsItems = c.takerRunsItems;
    auto started = std::make_shared<std::atomic<int>>(0);
    options.startThread = [started, limit = c.startableThreads](std::function<void()> body) {
        if (++*started > limit) {
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        return std::thread(std::move(body));
    };
    {
        OrderedWork<std::string> queue(
            count,
            [&](size_t index) {
                const std::lock_guard lock(record.mutex);
                record.measured[index] = true;
                record.highestMeasured = std::max(record.highestMeasured, index);
                record.anyMeasured = true;
                return WorkCost{c.costs[index], c.partsPerItem > 1};
            },
            [&](size_t index) {
                // With a certain schedule, nothing begins until every item
                // could be measured, as on a quiet machine.
                while (!takerStarted) {
                    std::this_thread::sleep_for(1ms);
                }
                {
                    const std::lock_guard lock(record.mutex);
                    const bool earlierAllDone =
                        std::all_of(record.finished.begin(), record.finished.begin() + index,
                                    [](bool done) { return done; });
                    if (c.budget > 0 && record.bytesRunning > 0 && !earlierAllDone &&
                        record.bytesRunning + c.costs[index] > c.budget) {
                        record.budgetBreaches.push_back(std::to_string(index));
                    }
                    record.bytesRunning += c.costs[index];
                    record.started.push_back(index);
                    record.itemThreads[index] = std::this_thread::get_id();
                }
                std::vector<int> parts(c.partsPerItem, 0);
                concurrency::RunParts(c.partsPerItem, [&](size_t part) {
                    std::this_thread::sleep_for(2ms);
                    ++parts[part];
                    const std::lock_guard lock(record.mutex);
                    record.partThreads.insert(std::this_thread::get_id());
                });
                std::this_thread::sleep_for(std::chrono::milliseconds(1 + index % 3));
                const std::lock_guard lock(record.mutex);
                record.bytesRunning -= c.costs[index];
                record.finished[index] = true;
                EXPECT_TRUE(std::all_of(parts.begin(), parts.end(), [](int n) { return n == 1; }))
                    << "every part runs once before the item ends";
                return "item " + std::to_string(index);
            },
            [&](const std::string&) { return c.heldPerResult; }, options);

        if (c.mostMeasuredAhead != SIZE_MAX) {
            // The taker holds back: the queue may look no further ahead than
            // its budget and maxAhead allow, however long it waits.
            std::this_thread::sleep_for(60ms);
            const std::lock_guard lock(record.mutex);
            EXPECT_LE(record.highestMeasured, c.mostMeasuredAhead);
        }
        if (c.mostBegunAhead != SIZE_MAX) {
            std::this_thread::sleep_for(60ms);
            const std::lock_guard lock(record.mutex);
            EXPECT_LE(record.started.size(), c.mostBegunAhead);
        }
        if (!c.startOrder.empty()) {
            // Let the one worker measure everything it may before it begins.
            std::this_thread::sleep_for(30ms);
            takerStarted = true;
        }
        const size_t toTake = std::min(count, c.stopAfter);
        const concurrency::WaitHook hook = [&hookCalls] { ++hookCalls; };
        for (size_t index = 0; index < toTake; ++index) {
            EXPECT_EQ(queue.take(index, c.waitHook ? hook : concurrency::WaitHook()),
                      "item " + std::to_string(index));
        }
        if (c.stopAfter < count) {
            queue.finish(c.waitHook ? hook : concurrency::WaitHook());
            const std::lock_guard lock(record.mutex);
            const size_t startedAtStop = record.started.size();
            EXPECT_LT(startedAtStop, count) << "a stop begins nothing more";
            for (const size_t index : record.started) {
                EXPECT_TRUE(record.finished[index]) << "an item begun is finished: " << index;
            }
        }
    }
    const std::lock_guard lock(record.mutex);
    if (c.stopAfter >= count) {
        std::vector<size_t> sorted = record.started;
        std::sort(sorted.begin(), sorted.end());
        std::vector<size_t> all(count);
        std::iota(all.begin(), all.end(), 0);
        EXPECT_EQ(sorted, all) << "every item runs once";
    }
    EXPECT_TRUE(record.budgetBreaches.empty())
        << "began beyond the budget: " << testing::PrintToString(record.budgetBreaches);
    if (!c.startOrder.empty()) {
        EXPECT_EQ(record.started, c.startOrder);
    }
    if (c.partsPerItem > 1 && c.threads > 1 && c.startableThreads > 0) {
        EXPECT_GT(record.partThreads.size(), 1u) << "the parts are shared out";
    }
    const bool takerOnly = c.startableThreads == 0 || (c.takerRunsItems && c.threads == 1);
    if (!c.takerRunsItems && !takerOnly) {
        const std::thread::id taker = std::this_thread::get_id();
        for (size_t index = 0; index < record.started.size(); ++index) {
            EXPECT_NE(record.itemThreads[record.started[index]], taker)
                << "a responsive taker runs no item";
        }
    }
    if (takerOnly && c.stopAfter >= count) {
        for (const std::thread::id id : record.itemThreads) {
            EXPECT_EQ(id, std::this_thread::get_id()) << "with no thread, the taker runs all";
        }
    }
    if (c.waitHook && !takerOnly && c.stopAfter >= count) {
        EXPECT_GT(hookCalls.load(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, OrderedQueueCase,
    testing::Values(
        Case{.name = "InOrderOnOneThread", .costs = Costs(20, 10), .threads = 1},
        Case{.name = "InOrderOnManyThreads", .costs = Costs(80, 10), .threads = 16},
        // One worker, a taker that only takes: the costliest item first, then
        // the rest by cost, the next to take breaking no tie.
        Case{.name = "CostliestFirst",
             .costs = {1, 5, 3, 9, 2},
             .threads = 1,
             .takerRunsItems = false,
             .startOrder = {3, 1, 2, 4, 0}},
        Case{.name = "BudgetHoldsBackLargeItems",
             .costs = {40, 40, 10, 40, 10, 40, 10, 40},
             .threads = 8,
             .budget = 60},
        Case{.name = "BudgetWithResponsiveTaker",
             .costs = {40, 40, 10, 40, 10, 40, 10, 40},
             .threads = 8,
             .budget = 60,
             .takerRunsItems = false,
             .waitHook = true},
        // An item beyond the whole budget still runs, alone.
        Case{.name = "ItemLargerThanTheBudget",
             .costs = {10, 500, 10, 10},
             .threads = 4,
             .budget = 100},
        // Results held for a taker that waits fill the budget: the queue
        // looks ahead no further than what they hold leaves room for.
        Case{.name = "LookAheadBoundedByBytes",
             .costs = Costs(40, 10),
             .threads = 8,
             .budget = 50,
             .mostMeasuredAhead = 6,
             .heldPerResult = 10},
        // Behind a taker that waits, the results fill their own share: one
        // worker begins no more once they hold more than it.
        Case{.name = "HeldResultsHaveAShareOfTheirOwn",
             .costs = Costs(40, 10),
             .threads = 1,
             .takerRunsItems = false,
             .heldBudget = 25,
             .mostBegunAhead = 4,
             .heldPerResult = 10},
        Case{.name = "LookAheadBoundedByItems",
             .costs = Costs(40, 0),
             .threads = 8,
             .maxAhead = 5,
             .mostMeasuredAhead = 4},
        Case{.name = "StopPartWay", .costs = Costs(200, 10), .threads = 4, .stopAfter = 5},
        Case{.name = "StopPartWayResponsive",
             .costs = Costs(200, 10),
             .threads = 4,
             .takerRunsItems = false,
             .waitHook = true,
             .stopAfter = 5},
        Case{.name = "StopBeforeAnyTake", .costs = Costs(30, 10), .threads = 4, .stopAfter = 0},
        Case{.name = "NoThreadStarts", .costs = Costs(12, 10), .threads = 8, .startableThreads = 0},
        Case{.name = "NoThreadStartsResponsive",
             .costs = Costs(12, 10),
             .threads = 8,
             .startableThreads = 0,
             .takerRunsItems = false,
             .waitHook = true,
             .partsPerItem = 4},
        Case{.name = "SomeThreadsStart",
             .costs = Costs(30, 10),
             .threads = 8,
             .startableThreads = 2},
        Case{.name = "PartsSharedOut", .costs = Costs(6, 100), .threads = 6, .partsPerItem = 12},
        Case{.name = "PartsSharedWithResponsiveTaker",
             .costs = Costs(6, 100),
             .threads = 4,
             .takerRunsItems = false,
             .waitHook = true,
             .partsPerItem = 12}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// Work that throws fails its own item, at its turn, and no other.
TEST(OrderedQueue, AFailureIsThrownAtItsTurn) {
    for (const int threads : {1, 4}) {
        OrderedWork<int> queue(6, {},
                               [](size_t index) {
                                   if (index == 2) {
                                       throw std::runtime_error("item 2");
                                   }
                                   return static_cast<int>(index);
                               },
                               {}, {.threads = threads});
        EXPECT_EQ(queue.take(0), 0);
        EXPECT_EQ(queue.take(1), 1);
        EXPECT_THROW(queue.take(2), std::runtime_error);
        EXPECT_EQ(queue.take(3), 3);
    }
}

// Work run aside goes to a thread of the queue while a responsive taker
// waits, and to the taker itself where there is none.
TEST(OrderedQueue, WorkAsideRunsOffTheResponsiveTaker) {
    for (const int startable : {0, 2}) {
        OrderedQueue::Options options{.threads = 2, .takerRunsItems = false};
        options.startThread = [startable, started = 0](std::function<void()> body) mutable {
            if (++started > startable) {
                throw std::system_error(
                    std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            return std::thread(std::move(body));
        };
        OrderedWork<int> queue(
            3, {}, [](size_t index) { return static_cast<int>(index); }, {}, options);
        std::thread::id ranOn;
        int hookCalls = 0;
        queue.runAside(
            [&ranOn] {
                std::this_thread::sleep_for(20ms);
                ranOn = std::this_thread::get_id();
            },
            [&hookCalls] { ++hookCalls; });
        if (startable == 0) {
            EXPECT_EQ(ranOn, std::this_thread::get_id());
        } else {
            EXPECT_NE(ranOn, std::this_thread::get_id());
            EXPECT_GT(hookCalls, 0);
        }
        EXPECT_EQ(queue.take(0), 0);
    }
}

// Outside a queue's item, parts run in order on the caller.
TEST(OrderedQueue, PartsOutsideAQueueRunInOrder) {
    std::vector<size_t> order;
    concurrency::RunParts(5, [&order](size_t part) { order.push_back(part); });
    EXPECT_EQ(order, (std::vector<size_t>{0, 1, 2, 3, 4}));
}

} // namespace
