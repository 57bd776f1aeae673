#include "platform/TimeZone.h"

// Placeholder until the service is written.

namespace platform {
std::optional<int> CurrentTimeZoneOffsetMinutes() { return std::nullopt; }
} // namespace platform
