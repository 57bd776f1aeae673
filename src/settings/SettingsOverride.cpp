/*
 * Applies one KEY=VALUE text to a settings record, using the same table of keys as the settings
 * file. The text is split at the sign and trimmed, the key looked up, and the value checked
 * according to its kind. The record is assigned last, so each failure leaves it as it was.
 */
#include "settings/SettingsOverride.h"

#include "settings/DirectoryPath.h"
#include "settings/ReadClampedInteger.h"
#include "settings/SettingsKeys.h"

namespace {

bool Fail(QString* errorText, const QString& message) {
    if (errorText != nullptr) {
        *errorText = message;
    }
    return false;
}

bool IsBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QStringView Trimmed(QStringView text) {
    while (!text.isEmpty() && IsBlank(text.front())) {
        text = text.sliced(1);
    }
    while (!text.isEmpty() && IsBlank(text.back())) {
        text.chop(1);
    }
    return text;
}

} // namespace

bool ApplySettingsOverride(Settings& settings, const QString& assignment, QString* errorText) {
    // The first sign splits the text, so a value may itself contain "=", as a directory name can.
    const qsizetype equals = assignment.indexOf(QLatin1Char('='));
    if (equals < 0) {
        return Fail(errorText, QStringLiteral("Expected KEY=VALUE, got \"%1\".").arg(assignment));
    }
    const QStringView name = Trimmed(QStringView(assignment).first(equals));
    const QStringView value = Trimmed(QStringView(assignment).sliced(equals + 1));
    const SettingsKey* key = FindSettingsKey(name);
    if (key == nullptr) {
        return Fail(errorText, QStringLiteral("Unknown setting \"%1\".").arg(name));
    }

    // The key's conditions are not consulted: W=800 is taken even while RememberWinPos is off.
    if (key->integer != nullptr) {
        const std::optional<int64_t> number = ParseWholeInteger(value);
        if (!number) {
            return Fail(errorText, QStringLiteral("The value of %1 must be a whole number, "
                                                  "not \"%2\".")
                                       .arg(QLatin1StringView(key->name), value));
        }
        // A number out of range is no error: JpgQuality=12 is stored as 10.
        settings.*key->integer = ClampToRange(*number, key->lower, key->upper);
        return true;
    }

    if (value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n'))) {
        return Fail(errorText, QStringLiteral("The value of %1 must be a single line.")
                                   .arg(QLatin1StringView(key->name)));
    }
    // An empty value passes, so LastDirectory= clears the directory.
    if (key->text == &Settings::LastDirectory && !value.isEmpty() &&
        !IsExistingDirectory(value.toString())) {
        return Fail(errorText, QStringLiteral("The value of %1 must be an existing directory, "
                                              "not \"%2\".")
                                   .arg(QLatin1StringView(key->name), value));
    }
    settings.*key->text = value.toString();
    return true;
}
