/*
 * Takes the offset in force at this moment, so daylight saving time is included when it applies.
 */
#include "platform/TimeZone.h"

#include <ctime>

#if !defined(__unix__) && !defined(__APPLE__)
#include <QDateTime>
#endif

namespace platform {

std::optional<int> CurrentTimeZoneOffsetMinutes() {
#if defined(__unix__) || defined(__APPLE__)
    const std::time_t now = std::time(nullptr);
    if (now == static_cast<std::time_t>(-1)) {
        return std::nullopt;
    }
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) {
        return std::nullopt;
    }
    // tm_gmtoff is in seconds: 19800 gives 330, and zones west of Greenwich give negative minutes.
    return static_cast<int>(local.tm_gmtoff / 60);
#else
    // No tm_gmtoff here; Qt asks the system's time-zone database instead.
    return QDateTime::currentDateTime().offsetFromUtc() / 60;
#endif
}

} // namespace platform
