/*
 * Finds, reads and writes "duzere.ini", walking the table of SettingsKeys in both directions.
 * Loading turns the file's bytes into a record key by key, then repairs a window position off the
 * display and a last directory that is gone. Saving formats the whole text anew from the record
 * and the window's bounds and hands it to the atomic writer. The overriding path is the one piece
 * of state kept between calls, so it has to be set before the load or save that should use it.
 */
#include "settings/SettingsFile.h"

#include "platform/Paths.h"
#include "platform/ProgramTitle.h"
#include "platform/TextFileWriter.h"
#include "settings/DirectoryPath.h"
#include "settings/IniFile.h"
#include "settings/ReadClampedInteger.h"
#include "settings/SettingsKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kFileName = QStringLiteral("duzere.ini");

QString& OverriddenPath() {
    static QString path;
    return path;
}

// A null flag counts as on, so a key without a condition passes. Otherwise the answer comes from
// the record handed in, which during parsing is only filled as far as the current key.
bool IsOn(const Settings& settings, int64_t Settings::*flag) {
    return flag == nullptr || settings.*flag != 0;
}

QString TrimmedText(const QString& value) {
    // Leading blanks are already gone; trailing blanks and tabs are not part of a text.
    qsizetype end = value.size();
    // Testing end first keeps the index inside the string; a text of blanks alone ends at 0 and
    // becomes empty.
    while (end > 0 && (value[end - 1] == QLatin1Char(' ') || value[end - 1] == QLatin1Char('\t'))) {
        --end;
    }
    return value.first(end);
}

void AppendLine(QByteArray& out, const QString& line) {
    out += line.toUtf8();
    out += "\r\n";
}

} // namespace

QString SettingsFilePath() {
    // The overriding path is returned without a look at the disk, so a save can create a file that
    // is not there yet.
    if (!OverriddenPath().isEmpty()) {
        return OverriddenPath();
    }
    const QString programFolder = platform::ProgramFolder();
    if (!programFolder.isEmpty()) {
        const QString beside = QDir(programFolder).filePath(kFileName);
        // Without a file here the search goes on, so a first save lands in the configuration
        // folder and not beside the program.
        if (QFileInfo(beside).isFile()) {
            return beside;
        }
    }
    const QString configFolder = platform::UserConfigFolder();
    if (configFolder.isEmpty()) {
        return {};
    }
    return QDir(configFolder).filePath(kFileName);
}

void SetSettingsFilePath(const QString& path) {
    OverriddenPath() = path;
}

Settings ParseSettings(const QByteArray& bytes, QSize primaryDisplaySize) {
    const IniFile file = IniFile::parse(bytes);
    Settings settings;
    const Settings defaults;
    // The table is in an order where every flag that gates a key comes before it.
    for (const SettingsKey& key : SettingsKeys()) {
        const IniGroup* group = file.group(QString::fromLatin1(key.group));
        const QString name = QString::fromLatin1(key.name);
        if (key.integer != nullptr) {
            // A number skipped because its flag is off keeps the value of a fresh Settings, not
            // the default in the table.
            if (IsOn(settings, key.readOnlyWhen)) {
                settings.*key.integer =
                    ReadClampedInteger(group, name, key.defaultValue, key.lower, key.upper);
            }
        } else if (!IsOn(settings, key.readOnlyWhen)) {
            // With RememberLastDirectory = 0, a LastDirectory line still in the file is ignored
            // and the text emptied.
            settings.*key.text = QString();
        } else if (group != nullptr) {
            // A text the file lacks keeps its default (most are empty).
            settings.*key.text = TrimmedText(group->value(name).value_or(defaults.*key.text));
        }
    }

    // The edges count as inside: on a display of 1920 x 1080 an X of 1920 stays, while 1921 resets
    // all four values. With an unknown size of 0 x 0 only the position 0, 0 is kept.
    if (settings.RememberWinPos == 1 &&
        (settings.X < 0 || settings.X > primaryDisplaySize.width() || settings.Y < 0 ||
         settings.Y > primaryDisplaySize.height())) {
        settings.X = 100;
        settings.Y = 100;
        settings.W = 600;
        settings.H = 400;
    }
    if (!settings.LastDirectory.isEmpty() && !IsExistingDirectory(settings.LastDirectory)) {
        settings.LastDirectory.clear();
    }
    return settings;
}

Settings LoadSettings(QSize primaryDisplaySize) {
    QFile file(SettingsFilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return ParseSettings({}, primaryDisplaySize);
    }
    return ParseSettings(file.readAll(), primaryDisplaySize);
}

QByteArray FormatSettings(const Settings& settings, const WindowGeometry& window) {
    // The bounds go into a copy, so the caller's record keeps its own.
    Settings written = settings;
    const WindowBounds& bounds = window.stored();
    written.X = bounds.left;
    written.Y = bounds.top;
    written.W = bounds.width;
    written.H = bounds.height;

    QByteArray out;
    const QString stars(80, QLatin1Char('*'));
    AppendLine(out, QStringLiteral("; ") + stars);
    AppendLine(out, QStringLiteral("; Configuration file for ") + ProgramTitle());
    AppendLine(out, QStringLiteral("; You should not manually edit this file, unless you know "
                                   "what you are doing, but"));
    AppendLine(out, QStringLiteral("; you can safely delete it if you want to restore all "
                                   "settings to factory defaults."));
    AppendLine(out, QStringLiteral("; ") + stars);

    const char* currentGroup = nullptr;
    for (const SettingsKey& key : SettingsKeys()) {
        // The record is complete here, so a flag may stand after the key it governs, as SaveAuthor
        // does after DocAuthor. Only conditions for reading depend on the order.
        if (!IsOn(written, key.writtenOnlyWhen)) {
            continue;
        }
        QString value;
        if (key.integer != nullptr) {
            value = QString::number(written.*key.integer);
        } else {
            // A line break would end the line and let the rest pose as keys.
            value = written.*key.text;
            value.replace(QLatin1Char('\r'), QLatin1Char(' '));
            value.replace(QLatin1Char('\n'), QLatin1Char(' '));
            if (key.writtenOnlyIfNotEmpty && value.isEmpty()) {
                continue;
            }
        }
        // This compares pointers, not letters, which works because the rows of a group share one
        // constant and stand together. It comes after the skips, so a group with nothing to write
        // gets no heading.
        if (currentGroup != key.group) {
            AppendLine(out, QStringLiteral("[%1]").arg(QLatin1StringView(key.group)));
            currentGroup = key.group;
        }
        AppendLine(out, QLatin1StringView(key.name) + QStringLiteral(" = ") + value);
    }
    return out;
}

bool SaveSettings(const Settings& settings, const WindowGeometry& window, QString* errorText) {
    const QString path = SettingsFilePath();
    if (path.isEmpty()) {
        if (errorText != nullptr) {
            *errorText = QStringLiteral("No folder for the settings file.");
        }
        return false;
    }
    // The user's configuration folder may not exist before the first save.
    const QString folder = QFileInfo(path).absolutePath();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) {
        if (errorText != nullptr) {
            *errorText = QStringLiteral("Cannot create the folder \"%1\".").arg(folder);
        }
        return false;
    }
    return platform::WriteTextFileAtomically(path, FormatSettings(settings, window), errorText);
}

// minimised stays false, so stored() gives these bounds and a save writes the record's own X, Y, W
// and H back.
WindowGeometry WindowGeometryOf(const Settings& settings) {
    WindowGeometry geometry;
    geometry.current = {settings.X, settings.Y, settings.W, settings.H};
    return geometry;
}
