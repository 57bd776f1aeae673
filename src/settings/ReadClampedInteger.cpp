/*
 * Turns setting texts into 64-bit integers and holds them within bounds. Both parsers share one
 * prefix reader: the lenient one ignores what follows the number, the strict one demands that
 * nothing does. Reading a setting uses the lenient one, then clamps.
 */
#include "settings/ReadClampedInteger.h"

#include "settings/SettingsKeys.h"

#include <limits>

namespace {

bool IsBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Reads an optional sign and digits from the start; `consumed` tells how much
// of the text was a number (0 when none).
int64_t ParseNumberPrefix(QStringView text, qsizetype* consumed) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    const qsizetype firstDigit = i;
    // Accumulated as a negative number so that the lowest value fits too.
    int64_t value = 0;
    bool saturated = false;
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    while (i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')) {
        const int digit = text[i].unicode() - '0';
        if (!saturated) {
            // Tests whether value * 10 - digit would pass kMin, without overflowing. The division
            // rounds toward zero: after -922337203685477580, a digit 8 still fits and gives
            // exactly kMin, while 9 saturates.
            if (value < (kMin + digit) / 10) {
                saturated = true;
            } else {
                value = value * 10 - digit;
            }
        }
        // Digits past saturation are still consumed, so an overlong number counts as a whole one.
        ++i;
    }
    // A sign with no digit after it is no number, so consumed goes back to 0.
    if (i == firstDigit) {
        *consumed = 0;
        return 0;
    }
    *consumed = i;
    if (negative) {
        return saturated ? kMin : value;
    }
    // kMin has no positive counterpart; negating it would overflow.
    if (saturated || value == kMin) {
        return std::numeric_limits<int64_t>::max();
    }
    return -value;
}

} // namespace

int64_t ParseLeadingInteger(QStringView text) {
    qsizetype consumed = 0;
    return ParseNumberPrefix(text, &consumed);
}

std::optional<int64_t> ParseWholeInteger(QStringView text) {
    while (!text.isEmpty() && IsBlank(text.front())) {
        text = text.sliced(1);
    }
    while (!text.isEmpty() && IsBlank(text.back())) {
        text.chop(1);
    }
    qsizetype consumed = 0;
    const int64_t value = ParseNumberPrefix(text, &consumed);
    // "12a" consumes 2 of 3 characters and is refused; so is an empty text.
    if (consumed == 0 || consumed != text.size()) {
        return std::nullopt;
    }
    return value;
}

int64_t ClampToRange(int64_t value, int64_t lower, int64_t upper) {
    if (lower != NoBound && value < lower) {
        value = lower;
    }
    // Running second, the upper bound wins if the two cross: 100 with bounds 200 and 150 ends at
    // 150.
    if (upper != NoBound && value > upper) {
        value = upper;
    }
    return value;
}

int64_t ReadClampedInteger(const IniGroup* group, QStringView key, int64_t defaultValue,
                           int64_t lower, int64_t upper) {
    if (group == nullptr) {
        return defaultValue;
    }
    const std::optional<QString> text = group->value(key);
    if (!text) {
        return defaultValue;
    }
    // Text without a leading number counts as 0, not as missing: "abc" with a lower bound of 1
    // gives 1, whatever the default.
    return ClampToRange(ParseLeadingInteger(*text), lower, upper);
}
