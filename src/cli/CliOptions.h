#pragma once

#include <QString>
#include <QStringList>

// The command line of duzere-cli, parsed but not yet acted on.
struct CliOptions {
    QString output;
    QString settingsFile;    // empty: the program's own settings file
    QStringList assignments; // KEY=VALUE, in the order given
    QStringList paths;
    int jobs = 0; // threads that prepare pages; 0 for one per core
    int turn = 0; // clockwise degrees every page is turned by: 0, 90, 180 or 270
    bool force = false;
    bool quiet = false;
    bool verbose = false;
    bool listSettings = false;
    bool help = false;
    bool version = false;
    // Arguments whose bytes were not valid UTF-8, as decoded (with U+FFFD in
    // place of the bad bytes): such a name cannot be opened as given.
    QStringList undecodable;
};

// False with a reason in errorText for an unknown option, a missing or bad
// value, no PATH or no OUTPUT (unless help, version or the list of settings was asked
// for).
bool ParseCliOptions(const QStringList& arguments, CliOptions& options, QString& errorText);

QString CliUsageText();
