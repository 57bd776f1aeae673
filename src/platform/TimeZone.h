#pragma once

#include <optional>

namespace platform {

// Minutes east of UTC of the local time zone now; nothing when unknown.
std::optional<int> CurrentTimeZoneOffsetMinutes();

} // namespace platform
