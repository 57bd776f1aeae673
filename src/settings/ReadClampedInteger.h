#pragma once

#include "settings/IniFile.h"

#include <QStringView>
#include <cstdint>
#include <optional>

// The number at the start of the text: an optional sign and decimal digits;
// 0 when the text does not start with one. Values beyond 64 bits saturate.
int64_t ParseLeadingInteger(QStringView text);

// The whole text (blanks and tabs around it aside) as a number; nothing when
// it holds anything else.
std::optional<int64_t> ParseWholeInteger(QStringView text);

// Moves the value onto [lower, upper]; a bound of NoBound is no bound. The
// lower bound is applied first.
int64_t ClampToRange(int64_t value, int64_t lower, int64_t upper);

// The clamped value of the key in the group, or the default when the group
// (null) or the key is missing. The default is not substituted for a value
// out of range: that value is clamped.
int64_t ReadClampedInteger(const IniGroup* group, QStringView key, int64_t defaultValue,
                           int64_t lower, int64_t upper);
