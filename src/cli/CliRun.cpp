#include "cli/CliRun.h"

#include "buildjob/BuildCommand.h"
#include "cli/TerminalUi.h"
#include "filelist/AddingFiles.h"
#include "filelist/DroppedFiles.h"
#include "filelist/FileList.h"
#include "filelist/NumberFormat.h"
#include "imaging/ImageFileOpen.h"
#include "imaging/ImagingAvailable.h"
#include "platform/LibraryOutput.h"
#include "platform/MessageCapture.h"
#include "platform/ProgramTitle.h"
#include "platform/SystemError.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsOverride.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <unistd.h>
#include <vector>

namespace {

// The drop handling's text when nothing could be added; the command line
// words it by what it found.
const QString kNoFilesAdded = QStringLiteral("No files added, format not supported.");
// How each of its wordings starts.
const QString kNothingAddedStart = QStringLiteral("No files added");

// Whether the drop's notes name no other reason than a missing file: its
// listing then says no more than the skipped lines already printed.
bool OnlyMissingOrUnsupported(const QStringList& notes) {
    const QString missing = imaging::FileOpenProblemText(imaging::FileOpenProblem::Missing, 0);
    return std::all_of(notes.begin(), notes.end(),
                       [&](const QString& note) { return note.isEmpty() || note == missing; });
}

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

// Holds back the drop's messages, so that when nothing could be added the
// reason for each path comes before the verdict.
class HeldMessages : public UserMessages {
  public:
    explicit HeldMessages(UserMessages& target) : m_target(target) {}

    MessageAnswer ShowMessage(const QString& text, MessageIcon icon,
                              MessageButtons buttons) override {
        m_held.push_back({text, icon, buttons});
        return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
    }
    void ReportFatalError(const QString& text) override { m_target.ReportFatalError(text); }

    // Shows what was held, with `replace` applied to each text.
    template <typename Replace> void release(Replace replace) {
        for (const Held& held : m_held) {
            m_target.ShowMessage(replace(held.text), held.icon, held.buttons);
        }
        m_held.clear();
    }

  private:
    struct Held {
        QString text;
        MessageIcon icon;
        MessageButtons buttons;
    };
    UserMessages& m_target;
    std::vector<Held> m_held;
};

// The verdict for a drop that added nothing, by what its paths were.
QString NothingAddedText(const QStringList& skipped) {
    const auto missing = std::count_if(skipped.begin(), skipped.end(), [](const QString& path) {
        return TerminalUi::SkipReason(path) == QStringLiteral("not found");
    });
    if (missing == 0) {
        return kNoFilesAdded;
    }
    return missing == skipped.size() ? QStringLiteral("No files added, nothing found.")
                                     : QStringLiteral("No files added, not found or format not "
                                                      "supported.");
}

QString CountText(int64_t count, const char* one, const char* many) {
    return FormatThousands(count) + QLatin1Char(' ') + QLatin1String(count == 1 ? one : many);
}

QString SizeText(int64_t bytes) {
    return bytes < 1024 ? CountText(bytes, "byte", "bytes") : FormatSize(bytes, 2);
}

// "12 pages written, 1 file skipped, 3.42 MB: /home/ann/trip.pdf"; the files
// missing at build time get a count of their own when there are any.
QString SummaryLine(const BuildOutcome& outcome, int64_t skippedAtDrop, const QString& pdfPath) {
    QString line = CountText(outcome.pagesAdded, "page", "pages") + QStringLiteral(" written, ") +
                   CountText(skippedAtDrop + outcome.filesSkipped, "file", "files") +
                   QStringLiteral(" skipped");
    if (outcome.filesMissing > 0) {
        line += QStringLiteral(", ") + FormatThousands(outcome.filesMissing) +
                QStringLiteral(" missing");
    }
    return line + QStringLiteral(", ") + SizeText(QFileInfo(pdfPath).size()) +
           QStringLiteral(": ") + pdfPath;
}

QString RangeText(const SettingsKey& key) {
    if (key.text != nullptr) {
        return QStringLiteral("text");
    }
    if (key.lower == NoBound && key.upper == NoBound) {
        return QStringLiteral("any");
    }
    const QString lower = key.lower == NoBound ? QString() : QString::number(key.lower);
    const QString upper = key.upper == NoBound ? QString() : QString::number(key.upper);
    return lower + QStringLiteral("..") + upper;
}

QString Quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Every key in the order of the settings file, under its group: the key, its
// range, its default and the value in effect, in aligned columns.
QString SettingsListing(const Settings& settings) {
    struct Row {
        QString group;
        QStringList cells;
    };
    std::vector<Row> rows;
    const Settings defaults;
    for (const SettingsKey& key : SettingsKeys()) {
        const QString value = key.text != nullptr ? Quoted(settings.*key.text)
                                                  : QString::number(settings.*key.integer);
        const QString fallback =
            key.text != nullptr ? Quoted(defaults.*key.text) : QString::number(key.defaultValue);
        rows.push_back({QString::fromLatin1(key.group),
                        {QString::fromLatin1(key.name), RangeText(key), fallback, value}});
    }
    const QStringList heading = {QStringLiteral("KEY"), QStringLiteral("RANGE"),
                                 QStringLiteral("DEFAULT"), QStringLiteral("VALUE")};
    std::vector<qsizetype> widths;
    for (const QString& cell : heading) {
        widths.push_back(cell.size());
    }
    for (const Row& row : rows) {
        for (size_t column = 0; column < widths.size(); ++column) {
            widths[column] = std::max(widths[column], row.cells[qsizetype(column)].size());
        }
    }
    auto line = [&](const QStringList& cells) {
        QString text;
        for (qsizetype column = 0; column < cells.size(); ++column) {
            const bool last = column + 1 == cells.size();
            text += last ? cells[column] : cells[column].leftJustified(widths[size_t(column)] + 2);
        }
        return text + QLatin1Char('\n');
    };
    QString listing = line(heading);
    QString group;
    for (const Row& row : rows) {
        if (row.group != group) {
            group = row.group;
            listing += QLatin1Char('[') + group + QStringLiteral("]\n");
        }
        listing += line(row.cells);
    }
    return listing;
}

// Where Qt's messages go while the command line runs: to the terminal only
// with --verbose (a fatal one always), so that no library chatter breaks into
// the progress line. The build log receives those of its pages either way.
TerminalUi* g_messageUi = nullptr;
bool g_verboseMessages = false;

void PrintQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (g_messageUi != nullptr && (type == QtFatalMsg || g_verboseMessages)) {
        g_messageUi->printLine(QStringLiteral("duzere-cli: ") +
                               platform::MessageLine(context, message));
    }
}

class MessageRouting {
  public:
    MessageRouting(TerminalUi& ui, bool verbose) {
        g_messageUi = &ui;
        g_verboseMessages = verbose;
        m_previous = qInstallMessageHandler(PrintQtMessage);
    }
    ~MessageRouting() {
        qInstallMessageHandler(m_previous);
        g_messageUi = nullptr;
    }
    MessageRouting(const MessageRouting&) = delete;
    MessageRouting& operator=(const MessageRouting&) = delete;

  private:
    QtMessageHandler m_previous = nullptr;
};

} // namespace

int RunCli(const CliOptions& options, TerminalUi& ui, std::FILE* out, std::FILE* errors) {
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
    if (options.listSettings) {
        std::fputs(SettingsListing(settings).toLocal8Bit().constData(), out);
        return kExitWritten;
    }
    if (!imaging::ImagingAvailable()) {
        ui.ShowMessage(QStringLiteral("GDI+ initialization error."), MessageIcon::Error,
                       MessageButtons::Ok);
        return kExitFailed;
    }

    const QString output = AbsolutePath(options.output);
    if (QFileInfo::exists(output) && !QFileInfo(output).isDir() && !options.force) {
        PrintError(errors, QStringLiteral("%1 exists; use --force to overwrite it").arg(output));
        return kExitFailed;
    }
    // Before the drop, which probes every file: a wrong folder is told at once.
    if (const QString reason = platform::FileCreationProblem(output); !reason.isEmpty()) {
        PrintError(errors, QStringLiteral("cannot create %1: %2").arg(output, reason));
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
    HeldMessages dropMessages(ui);
    const DropResult drop = HandleDroppedPaths(paths, list, settings, ui, dropMessages);
    if (drop.added == 0) {
        ui.printSkipped(drop.skipped, drop.skipNotes);
    }
    dropMessages.release([&](const QString& text) {
        return drop.added == 0 && text.startsWith(kNothingAddedStart) &&
                       OnlyMissingOrUnsupported(drop.skipNotes)
                   ? NothingAddedText(drop.skipped)
                   : text;
    });
    if (ui.fatalErrorReported()) {
        return kExitFailed;
    }
    if (TerminalUi::CancelRequested()) {
        return kExitInterrupted;
    }
    if (drop.added == 0) {
        return kExitFailed;
    }

    if (options.turn != 0) {
        list.TurnRows(std::vector<bool>(static_cast<size_t>(list.count()), true), options.turn);
    }

    // Without --force a PDF that appears while this one is built stays; a run
    // of the program that writes the same PDF is waited for.
    BuildTargetRules rules;
    rules.replaceExistingPdf = options.force;
    rules.waitForOtherRun = true;
    rules.prepareThreads = options.jobs;
    const BuildOutcome outcome = RunBuildCommand(settings, list.items(), output, ui, ui, rules);
    if (ui.fatalErrorReported() || outcome.result == 0) {
        return kExitFailed;
    }
    if (ui.buildWasCancelled()) {
        return kExitInterrupted;
    }
    // Each file the build left out is named, as the drop names its own.
    for (const auto& [path, reason] : outcome.filesLeftOut) {
        PrintError(errors, QStringLiteral("skipped %1: %2").arg(path, reason));
    }
    std::fflush(errors);
    // When every item was missing or skipped, the build leaves no PDF behind.
    if (outcome.pagesAdded == 0) {
        return kExitFailed;
    }
    if (!options.quiet) {
        std::fprintf(out, "%s\n",
                     SummaryLine(outcome, drop.skipped.size() + unusable.size(), output)
                         .toLocal8Bit()
                         .constData());
        std::fflush(out);
    }
    const bool problems = !unusable.isEmpty() || !drop.skipped.isEmpty() ||
                          outcome.filesSkipped > 0 || outcome.filesMissing > 0;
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
    const MessageRouting routing(ui, options.verbose);
    const platform::LibraryOutputToMessages libraryOutput;
    return RunCli(options, ui, out, errors);
}
