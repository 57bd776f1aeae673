/*
 * Checks the arithmetic that turns a request, the core count, the descriptor limit and the memory
 * into a number of threads, and into the files that may be held open beside them. Limits are
 * passed in as plain values, so only the last test depends on the machine.
 */
#include "concurrency/ThreadCount.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    int requested;
    concurrency::ThreadLimits limits;
    int threads;
};

TEST(ThreadCount, FollowsTheRequestTheCoresTheOpenFileLimitAndTheMemory) {
    // A descriptor limit of -1 stands for none. At 32, the 16 left after the process's own 16 give
    // 4 threads at 4 each.
    const Case cases[] = {
        {"one per core", 0, {15, -1}, 15},
        {"as requested, beyond the cores", 32, {15, -1}, 32},
        {"a negative request counts as none", -3, {4, -1}, 4},
        {"never none, even without a core counted", 0, {0, -1}, 1},
        {"a high limit changes nothing", 0, {15, 65536}, 15},
        {"descriptors for 4 threads at 32", 0, {15, 32}, 4},
        {"one thread at 20", 8, {15, 20}, 1},
        {"one thread even below what the process needs", 0, {15, 8}, 1},
        {"plenty of memory changes nothing", 0, {15, -1, int64_t(16) << 30}, 15},
        {"memory for 3 threads", 8, {15, -1, 3 * concurrency::kMemoryPerThread + 1}, 3},
        {"one thread even without memory", 0, {15, -1, 0}, 1},
        {"the tighter of descriptors and memory", 0, {15, 32, int64_t(1) << 30}, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(concurrency::ThreadCountFor(c.requested, c.limits), c.threads) << c.name;
    }
}

TEST(ThreadCount, FilesHeldAheadLeaveTheThreadsTheirDescriptors) {
    using concurrency::FilesHeldAheadFor;
    EXPECT_EQ(FilesHeldAheadFor(15, 256, {15, -1}), 256);
    EXPECT_EQ(FilesHeldAheadFor(15, 256, {15, 65536}), 256);
    // 16 for the process and 4 for each of 4 threads leave 20 of 52.
    EXPECT_EQ(FilesHeldAheadFor(4, 256, {15, 52}), 10);
    // Here 20 - 16 - 16 is negative, yet one file may still be held.
    EXPECT_EQ(FilesHeldAheadFor(4, 256, {15, 20}), 1);
    EXPECT_EQ(FilesHeldAheadFor(1, 0, {15, -1}), 1);
}

TEST(ThreadCount, ThisProcessCountsAtLeastOneCore) {
    EXPECT_GE(concurrency::ThisProcessLimits().cores, 1);
    EXPECT_GE(concurrency::ThreadCount(0), 1);
    // Holds only if the count is at most 3; the machine's limits may lower it.
    EXPECT_EQ(concurrency::ThreadCount(3), std::min(3, concurrency::ThreadCount(3)));
}

} // namespace
