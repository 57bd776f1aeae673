#pragma once

#include "settings/Settings.h"

#include <QString>
#include <QStringView>
#include <cstdint>
#include <span>

// A bound of this value means that the range is open on that side.
inline constexpr int64_t NoBound = -65535;

// One key of "duzere.ini". Exactly one of `integer` and `text` is set.
// `readOnlyWhen` / `writtenOnlyWhen` name a flag that must be on (non-zero) for
// the key to be read or written; null when the key always is.
struct SettingsKey {
    const char* group;
    const char* name;
    int64_t Settings::*integer;
    QString Settings::*text;
    int64_t defaultValue;
    int64_t lower;
    int64_t upper;
    int64_t Settings::*readOnlyWhen;
    int64_t Settings::*writtenOnlyWhen;
    bool writtenOnlyIfNotEmpty; // texts only
};

// Every key, grouped and ordered as the settings file is written. The reader,
// the writer and the command line's overrides all work from this one table.
std::span<const SettingsKey> SettingsKeys();

// The key of that name, compared without regard to letter case; null if none.
const SettingsKey* FindSettingsKey(QStringView name);
