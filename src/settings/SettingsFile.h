#pragma once

#include "settings/Settings.h"
#include "settings/WindowGeometry.h"

#include <QByteArray>
#include <QSize>
#include <QString>

// Where "duzere.ini" lives: the file set by SetSettingsFilePath if any; else
// beside the program when a "duzere.ini" already stands there (a portable
// install); else in the user's configuration folder (~/.config/duzere).
QString SettingsFilePath();

// Makes SettingsFilePath return this path (for tests and the command line's
// --settings FILE); an empty path restores the usual lookup.
void SetSettingsFilePath(const QString& path);

// The settings of the file at SettingsFilePath. Never fails: a missing or
// unreadable file yields the defaults. A remembered window position outside
// the primary display (its size in pixels, 0 x 0 when unknown) is reset to
// 100, 100, 600 x 400.
Settings LoadSettings(QSize primaryDisplaySize);

// The same, from the contents of a settings file.
Settings ParseSettings(const QByteArray& bytes, QSize primaryDisplaySize);

// Rewrites the whole file at SettingsFilePath. The window's geometry goes into
// X, Y, W, H when RememberWinPos is on. The previous file is replaced only once
// the new one is written whole; false (with a reason in errorText) otherwise.
bool SaveSettings(const Settings& settings, const WindowGeometry& window,
                  QString* errorText = nullptr);

// The exact bytes SaveSettings writes.
QByteArray FormatSettings(const Settings& settings, const WindowGeometry& window);

// The geometry the record itself holds, for callers without a main window.
WindowGeometry WindowGeometryOf(const Settings& settings);
