#include "platform/OpenFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/resource.h>

// The start-up step that lets a build hold its photos open: the limit is
// raised, and the table of descriptors made room in while the process has
// one thread, since a table grown later waits for the whole system.

namespace {

// The slots of this process's table of descriptors; 0 when unknown.
long DescriptorTableSize() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("FDSize:", 0) == 0) {
            return std::stol(line.substr(7));
        }
    }
    return 0;
}

TEST(OpenFiles, TheLimitIsRaisedAndTheTableGrownAtStartUp) {
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    platform::RaiseOpenFileLimit();
    struct rlimit after {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &after), 0);
    EXPECT_GE(after.rlim_cur, before.rlim_cur);
    EXPECT_LE(after.rlim_cur, after.rlim_max);
    // Up to what the system allows, within reason; a higher limit is kept.
    const rlim_t reasonable =
        after.rlim_max == RLIM_INFINITY || after.rlim_max > 65536 ? 65536 : after.rlim_max;
    EXPECT_GE(after.rlim_cur, reasonable);
    const long expected = after.rlim_cur < 4096 ? long(after.rlim_cur) : 4096;
    EXPECT_GE(DescriptorTableSize(), expected);
}

} // namespace
