#pragma once

#include <QString>
#include <optional>

// The user's regional conventions, read from the system at every call so that
// a change of locale takes effect without a restart. Each returns nothing when
// the system cannot answer; callers apply their own fallbacks.
namespace platform {

std::optional<QString> LocaleThousandsSeparator();
std::optional<QString> LocaleDecimalSeparator();

// The order of the short date: "0" month-day-year, "1" day-month-year,
// "2" year-month-day; any other text for an order that is none of these.
std::optional<QString> LocaleShortDateOrder();
std::optional<QString> LocaleDateSeparator();

} // namespace platform
