#include "cli/CliRun.h"

#include "buildjob/BuildJob.h"
#include "cli/TerminalUi.h"
#include "filelist/AddingFiles.h"
#include "filelist/DroppedFiles.h"
#include "filelist/FileList.h"
#include "imaging/ImagingAvailable.h"
#include "platform/ProgramTitle.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsOverride.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <unistd.h>

namespace {

void PrintError(std::FILE* errors, const QString& text) {
    std::fprintf(errors, "duzere-cli: %s\n", text.toLocal8Bit().constData());
}

int UsageError(std::FILE* errors, const QString& text) {
    PrintError(errors, text);
    std::fputs("Try 'duzere-cli --help' for more information.\n", errors);
    return kExitUsage;
}

// Whether a value of the command line came from an argument that was not
// valid UTF-8, alone or after "--name=".
bool IsUndecodable(const CliOptions& options, const QString& value) {
    return std::any_of(
        options.undecodable.begin(), options.undecodable.end(), [&](const QString& argument) {
            return argument == value || (argument.startsWith(QStringLiteral("--")) &&
                                         argument.endsWith(QLatin1Char('=') + value));
        });
}

// A dropped path is absolute; so is every path the command line passes on.
QString AbsolutePath(const QString& path) {
    return QFileInfo(path).isAbsolute() ? path : QFileInfo(path).absoluteFilePath();
}

} // namespace

int RunCli(const CliOptions& options, TerminalUi& ui, std::FILE* errors) {
    if (IsUndecodable(options, options.output)) {
        return UsageError(errors, QStringLiteral("the output name %1 is not valid UTF-8; "
                                                 "file names here are UTF-8 text")
                                      .arg(options.output));
    }
    if (!options.settingsFile.isEmpty()) {
        // Checked here, since the settings reader takes a file it cannot read
        // for one that is not there and runs with the defaults.
        QFile file(options.settingsFile);
        if (!QFileInfo(options.settingsFile).isFile()) {
            return UsageError(
                errors,
                QStringLiteral("cannot read the settings file %1").arg(options.settingsFile));
        }
        if (!file.open(QIODevice::ReadOnly)) {
            return UsageError(errors, QStringLiteral("cannot read the settings file %1: %2")
                                          .arg(options.settingsFile, file.errorString()));
        }
        file.close();
        SetSettingsFilePath(options.settingsFile);
    }
    // The window's geometry plays no part here, so no display is consulted.
    Settings settings = LoadSettings(QSize());
    for (const QString& assignment : options.assignments) {
        QString reason;
        if (!ApplySettingsOverride(settings, assignment, &reason)) {
            return UsageError(errors, QStringLiteral("--set %1: %2").arg(assignment, reason));
        }
    }
    if (!imaging::ImagingAvailable()) {
        ui.ShowMessage(QStringLiteral("GDI+ initialization error."), MessageIcon::Error,
                       MessageButtons::Ok);
        return kExitFailed;
    }

    const QString output = AbsolutePath(options.output);
    if (QFileInfo(output).isDir()) {
        PrintError(errors, QStringLiteral("%1 is a folder").arg(output));
        return kExitFailed;
    }
    if (QFileInfo::exists(output) && !options.force) {
        PrintError(errors, QStringLiteral("%1 exists; use --force to overwrite it").arg(output));
        return kExitFailed;
    }

    QStringList paths;
    QStringList unusable;
    for (const QString& path : options.paths) {
        if (IsUndecodable(options, path)) {
            unusable.append(path);
        } else {
            paths.append(AbsolutePath(path));
        }
    }
    for (const QString& path : unusable) {
        PrintError(errors, QStringLiteral("%1: skipped, %2").arg(path, NotTextNameNote()));
    }
    FileList list;
    const DropResult drop = HandleDroppedPaths(paths, list, settings, ui, ui);
    if (ui.fatalErrorReported()) {
        return kExitFailed;
    }
    if (TerminalUi::CancelRequested()) {
        return kExitInterrupted;
    }
    if (drop.added == 0) {
        return kExitFailed;
    }

    if (settings.DocTitleFromFileName != 0) {
        settings.DocTitle = FileNameWithoutExtension(output);
    }
    BuildLogState log;
    BuildContext context{settings, list.items(), ui, ui, log};
    const int result = BuildPdf(context, output);
    if (ui.fatalErrorReported() || result == 0) {
        return kExitFailed;
    }
    if (ui.buildWasCancelled()) {
        return kExitInterrupted;
    }
    // When every item was missing or skipped, the build leaves no PDF behind.
    if (log.pagesAdded == 0) {
        return kExitFailed;
    }
    const bool problems = !unusable.isEmpty() || !drop.skipped.isEmpty() || log.filesSkipped > 0 ||
                          log.filesMissing > 0;
    return problems ? kExitWrittenWithProblems : kExitWritten;
}

QStringList DecodeArguments(int argc, const char* const* argv, QStringList& undecodable) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        QStringDecoder strictUtf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString argument = strictUtf8(QByteArrayView(argv[i]));
        if (strictUtf8.hasError()) {
            undecodable.append(argument);
        }
        arguments.append(argument);
    }
    return arguments;
}

int CliMain(const QStringList& arguments, std::FILE* out, std::FILE* errors,
            const QStringList& undecodable) {
    CliOptions options;
    QString errorText;
    if (!ParseCliOptions(arguments, options, errorText)) {
        return UsageError(errors, errorText);
    }
    options.undecodable = undecodable;
    if (options.help) {
        std::fputs(CliUsageText().toLocal8Bit().constData(), out);
        return kExitWritten;
    }
    if (options.version) {
        std::fprintf(out, "%s\n", ProgramTitle().toLocal8Bit().constData());
        return kExitWritten;
    }
    TerminalUi ui(errors, !options.quiet && isatty(fileno(errors)));
    return RunCli(options, ui, errors);
}
