#pragma once

#include "settings/Settings.h"

#include <QString>

// Applies one "KEY=VALUE" assignment, the key named as in the settings file
// (without regard to letter case). A number is clamped to the key's range as
// the file's values are. False, with the reason in errorText, for a text
// without "=", an unknown key, a value of an integer key that is not a whole
// number, a text value with a line break, and a LastDirectory that is not an
// existing directory; the record is then unchanged.
bool ApplySettingsOverride(Settings& settings, const QString& assignment,
                           QString* errorText = nullptr);
