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

#include <QFileInfo>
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

// A dropped path is absolute; so is every path the command line passes on.
QString AbsolutePath(const QString& path) {
    return QFileInfo(path).isAbsolute() ? path : QFileInfo(path).absoluteFilePath();
}

} // namespace

int RunCli(const CliOptions& options, TerminalUi& ui, std::FILE* errors) {
    if (!options.settingsFile.isEmpty()) {
        if (!QFileInfo(options.settingsFile).isFile()) {
            return UsageError(
                errors,
                QStringLiteral("cannot read the settings file %1").arg(options.settingsFile));
        }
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
    for (const QString& path : options.paths) {
        paths.append(AbsolutePath(path));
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
    // Without --force a PDF that appears while this one is built stays; a run
    // of the program that writes the same PDF is waited for.
    context.replaceExistingPdf = options.force;
    context.waitForOtherRun = true;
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
    const bool problems = !drop.skipped.isEmpty() || log.filesSkipped > 0 || log.filesMissing > 0;
    return problems ? kExitWrittenWithProblems : kExitWritten;
}

int CliMain(const QStringList& arguments, std::FILE* out, std::FILE* errors) {
    CliOptions options;
    QString errorText;
    if (!ParseCliOptions(arguments, options, errorText)) {
        return UsageError(errors, errorText);
    }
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
