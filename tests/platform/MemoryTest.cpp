/*
 * Checks the parser of meminfo text on fixed samples, then that the running system reports some
 * available memory.
 */
#include "platform/Memory.h"

#include <gtest/gtest.h>

namespace {

TEST(MemoryTest, MemAvailableIsReadInBytes) {
    struct Case {
        const char* text;
        int64_t expected;
    };
    // Kilobytes become bytes, so 1 kB gives 1024. No such line, a value without digits, one beyond
    // 64 bits or a longer name ending in MemAvailable gives 0.
    const Case cases[] = {
        {"MemTotal:       16318480 kB\nMemFree:         1016300 kB\n"
         "MemAvailable:    9472680 kB\nBuffers:          500000 kB\n",
         int64_t{9472680} * 1024},
        {"MemAvailable:\t1 kB", 1024},
        {"MemTotal:       16318480 kB\nMemFree:         1016300 kB\n", 0}, // old kernels
        {"MemAvailable:    lots kB\n", 0},
        {"MemAvailable:    99999999999999999999 kB\n", 0},
        {"XMemAvailable:   5 kB\n", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::MemAvailableFromMeminfo(c.text), c.expected) << c.text;
    }
}

TEST(MemoryTest, SystemReportsAvailableMemory) {
    EXPECT_GT(platform::AvailablePhysicalMemory(), 0);
    platform::TrimWorkingSet();
}

} // namespace
