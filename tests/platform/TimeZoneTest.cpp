#include "platform/TimeZone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// POSIX zone rules without daylight saving, so the answer does not depend on
// the date; the sign in TZ is west of UTC, ours is east.
TEST(TimeZoneTest, OffsetIsMinutesEastOfUtc) {
    struct Case {
        const char* tz;
        int minutes;
    };
    const Case cases[] = {{"UTC0", 0}, {"AAA-2", 120}, {"IST-5:30", 330}, {"EST5", -300}};
    for (const Case& c : cases) {
        setenv("TZ", c.tz, 1);
        tzset();
        EXPECT_EQ(platform::CurrentTimeZoneOffsetMinutes(), c.minutes) << c.tz;
    }
    unsetenv("TZ");
    tzset();
}

} // namespace
