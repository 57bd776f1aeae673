#include "platform/Locale.h"

// Placeholder until the service is written.

namespace platform {
std::optional<QString> LocaleThousandsSeparator() { return std::nullopt; }
std::optional<QString> LocaleDecimalSeparator() { return std::nullopt; }
std::optional<QString> LocaleShortDateOrder() { return std::nullopt; }
std::optional<QString> LocaleDateSeparator() { return std::nullopt; }
} // namespace platform
