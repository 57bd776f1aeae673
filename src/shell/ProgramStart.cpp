/*
 * Turns the command line into either a printed answer or a running window. Arguments are first
 * parsed into absolute paths and flags, then the checks run from cheap to costly: usage error,
 * help, version, start-up checks, single-instance hand-over, and only then settings and window. A
 * null session means the process ends with the exit code already set. Otherwise the caller must
 * keep the session alive while the event loop runs, since it owns everything the window uses.
 */
#include "shell/ProgramStart.h"

#include "platform/Display.h"
#include "platform/ProgramTitle.h"
#include "settings/SettingsFile.h"
#include "shell/MainWindow.h"
#include "shell/SingleInstance.h"
#include "shell/StartupChecks.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

constexpr int kUsageExitCode = 2;

QString AbsolutePath(const QString& argument, const QString& workingFolder) {
    QString path = argument;
    if (argument.startsWith(QStringLiteral("file:"))) {
        const QUrl url(argument);
        if (url.isLocalFile()) {
            path = url.toLocalFile();
        }
    }
    // With the working folder "/data/pics", "../a.png" becomes "/data/a.png". A path that is
    // already absolute is returned as it is, without cleaning.
    return QFileInfo(path).isAbsolute()
               ? path
               : QDir::cleanPath(QDir(workingFolder).absoluteFilePath(path));
}

} // namespace

// Defined here because the header only forward-declares MainWindow and SingleInstance, and
// unique_ptr needs the complete types to delete them. Members go in reverse order of declaration:
// the window first, while the settings it refers to still exist.
ProgramSession::~ProgramSession() = default;

QString ProgramUsageText() {
    return QStringLiteral(
        "Usage: duzere [FILE|FOLDER]...\n"
        "Turns image files (JPG, PNG, BMP, TIFF, GIF, HEIC, HEIF, AVIF, WebP) into one PDF,\n"
        "one image per page.\n"
        "\n"
        "The files and folders named are added to the list as one drop, once the\n"
        "window is up. When duzere is already running, they are added to its window,\n"
        "which comes to the front, and this start ends.\n"
        "\n"
        "  -h, --help     this text\n"
        "  --version      the program's title\n"
        "\n"
        "duzere-cli builds a PDF without a window; see duzere-cli --help.\n");
}

ProgramArguments ParseProgramArguments(const QStringList& arguments, const QString& workingFolder) {
    ProgramArguments parsed;
    bool optionsEnded = false;
    for (const QString& argument : arguments) {
        // A lone "-" counts as a path, and so does anything after "--": "-- -x.png" adds the file
        // "-x.png".
        if (optionsEnded || !argument.startsWith('-') || argument == QStringLiteral("-")) {
            // An empty argument would resolve to the working folder itself and add all of it.
            if (!argument.isEmpty()) {
                parsed.paths.append(AbsolutePath(argument, workingFolder));
            }
        } else if (argument == QStringLiteral("--")) {
            optionsEnded = true;
        } else if (argument == QStringLiteral("-h") || argument == QStringLiteral("--help")) {
            parsed.help = true;
        } else if (argument == QStringLiteral("--version")) {
            parsed.version = true;
        } else if (parsed.error.isEmpty()) {
            // Only the first unknown option is kept. Parsing goes on, but StartProgram looks at
            // the error before help and version, so the error wins.
            parsed.error = QStringLiteral("unknown option %1").arg(argument);
        }
    }
    return parsed;
}

std::unique_ptr<ProgramSession> StartProgram(const QStringList& arguments,
                                             const QString& runtimeFolder, int& exitCode,
                                             std::FILE* out, std::FILE* errors) {
    exitCode = 0;
    // Paths are made absolute here because a running instance that receives them may have another
    // working folder.
    const ProgramArguments parsed = ParseProgramArguments(arguments, QDir::currentPath());
    if (!parsed.error.isEmpty()) {
        std::fprintf(errors, "duzere: %s\nTry 'duzere --help' for more information.\n",
                     parsed.error.toLocal8Bit().constData());
        exitCode = kUsageExitCode;
        return nullptr;
    }
    if (parsed.help) {
        std::fputs(ProgramUsageText().toLocal8Bit().constData(), out);
        return nullptr;
    }
    if (parsed.version) {
        std::fprintf(out, "%s\n", ProgramTitle().toLocal8Bit().constData());
        return nullptr;
    }
    if (!StartupChecks()) {
        return nullptr;
    }

    auto session = std::make_unique<ProgramSession>();
    const PrivateFolder folder = runtimeFolder.isEmpty()
                                     ? SingleInstanceFolder()
                                     : SingleInstanceFolder(runtimeFolder, QString());
    if (folder.path.isEmpty()) {
        // A lock or socket where others can reach them would let them stop
        // this start or read its paths: the window runs on its own instead.
        std::fprintf(errors,
                     "duzere: no private folder for the single-instance lock (%s); this window "
                     "runs on its own\n",
                     folder.problem.toLocal8Bit().constData());
    } else {
        // A second start hands its paths over to the running instance without
        // touching the settings.
        session->instance = std::make_unique<SingleInstance>(ProgramTitle(), folder.path);
        if (!session->instance->ensureSingleInstance(parsed.paths)) {
            return nullptr;
        }
    }
    session->settings = LoadSettings(platform::PrimaryDisplaySize());
    // The window keeps a reference to these settings, so they must be in their final place in the
    // session before it is built.
    session->window = std::make_unique<MainWindow>(session->settings);
    MainWindow* window = session->window.get();
    if (session->instance) {
        // The window is the connection's context object: the instance outlives it, and the
        // connection ends with the window, so the captured pointer is not used afterwards.
        QObject::connect(session->instance.get(), &SingleInstance::activationRequested, window,
                         [window](const QStringList& paths) {
                             window->bringToFront();
                             window->openPaths(paths);
                         });
    }
    window->show();
    // The paths are only queued here and join the list once the event loop runs and the window is
    // free.
    window->openPaths(parsed.paths);
    return session;
}
