#pragma once

#include "settings/Settings.h"

#include <QString>
#include <QStringList>
#include <cstdio>
#include <memory>

class MainWindow;
class SingleInstance;

// The command line of the program: files and folders to add, as a drop, once
// the window is up.
struct ProgramArguments {
    QStringList paths; // absolute
    bool help = false;
    bool version = false;
    QString error; // a usage error, empty when there is none
};

// Parses the arguments (without the program name, after Qt took its own).
// Relative paths are taken from workingFolder; "file:" URLs, as some file
// managers pass them, become local paths; "--" ends the options.
ProgramArguments ParseProgramArguments(const QStringList& arguments, const QString& workingFolder);

QString ProgramUsageText();

// The running program once it is past the start: the single-instance marker
// (none when no private folder could hold it), the settings and the main
// window, in the order they are torn down.
struct ProgramSession {
    std::unique_ptr<SingleInstance> instance;
    Settings settings;
    std::unique_ptr<MainWindow> window;
    ~ProgramSession();
};

// Everything before the event loop: the arguments (help, version and usage
// errors are printed and end the start), the start-up checks, the hand-over to
// a running instance, the settings and the main window, shown, with the
// command line's paths queued as a drop. The single-instance marker lives in
// the private folder SingleInstanceFolder makes in runtimeFolder (in the
// user's runtime or cache folder when empty); without one the window runs on
// its own, which errors is told. Null when the process is to end now with
// *exitCode.
std::unique_ptr<ProgramSession> StartProgram(const QStringList& arguments,
                                             const QString& runtimeFolder, int& exitCode,
                                             std::FILE* out = stdout, std::FILE* errors = stderr);
