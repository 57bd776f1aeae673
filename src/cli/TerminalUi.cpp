#include "cli/TerminalUi.h"

#include "imaging/ImageFileReader.h"
#include "pdfwriter/PdfWriter.h"

#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_cancelRequested = 0;
// A poll took the cancel up, or the PDF is being saved: no deadline then.
volatile std::sig_atomic_t g_deadlineOff = 0;

constexpr unsigned kCancelDeadlineSeconds = 1;

void OnCancelDeadline(int) {
    if (g_deadlineOff) {
        return;
    }
    pdf_RemoveTemporaryFiles();
    constexpr char kText[] = "\nduzere-cli: interrupted\n";
    const ssize_t written = write(STDERR_FILENO, kText, sizeof kText - 1);
    (void)written;
    _exit(130);
}

// The cancel was taken up, or can no longer be: the deadline goes.
void StopDeadline() {
    g_deadlineOff = 1;
    alarm(0);
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Signals that end the program without a chance to cancel.
// SIGALRM is the cancel's deadline.
constexpr int kEndingSignals[] = {SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGABRT,
                                  SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGXCPU};

void OnStopSignal(int signal) {
    if (g_cancelRequested == 0) {
        g_cancelRequested = 1;
        // A poll should take the cancel up within the deadline; a page that
        // keeps the program busy longer is not waited for.
        if (!g_deadlineOff) {
            alarm(kCancelDeadlineSeconds);
        }
        return;
    }
    pdf_RemoveTemporaryFiles();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// The handler is reset as it runs: the signal, raised again, ends the program
// as it would have.
void OnEndingSignal(int signal) {
    pdf_RemoveTemporaryFiles();
    std::raise(signal);
}

} // namespace

void TerminalUi::InstallStopSignalHandlers() {
    struct sigaction deadline = {};
    deadline.sa_handler = OnCancelDeadline;
    sigemptyset(&deadline.sa_mask);
    sigaction(SIGALRM, &deadline, nullptr);

    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // One stop signal at a time, so that the second sees the first's request.
    for (const int signal : kStopSignals) {
        sigaddset(&action.sa_mask, signal);
    }
    for (const int signal : kStopSignals) {
        sigaction(signal, &action, nullptr);
    }
    struct sigaction ending = {};
    ending.sa_handler = OnEndingSignal;
    ending.sa_flags = SA_RESETHAND;
    sigemptyset(&ending.sa_mask);
    for (const int signal : kEndingSignals) {
        sigaction(signal, &ending, nullptr);
    }
    std::signal(SIGXFSZ, SIG_IGN);
}

TerminalUi::TerminalUi(std::FILE* errors, bool showProgress)
    : m_errors(errors), m_showProgress(showProgress) {}

bool TerminalUi::CancelRequested() {
    return g_cancelRequested != 0;
}
void TerminalUi::ResetCancelRequest() {
    g_cancelRequested = 0;
    g_deadlineOff = 0;
}

void TerminalUi::showLine(const QString& text) {
    if (!m_showProgress) {
        return;
    }
    const std::lock_guard lock(m_output);
    // Back to the start of the line and clear it, so the line is updated in place.
    std::fprintf(m_errors, "\r\033[K%s", text.toLocal8Bit().constData());
    std::fflush(m_errors);
    m_lineShown = true;
}

void TerminalUi::endLine() {
    const std::lock_guard lock(m_output);
    if (m_lineShown) {
        std::fputs("\n", m_errors);
        std::fflush(m_errors);
        m_lineShown = false;
    }
}

void TerminalUi::print(const QString& text) {
    const std::lock_guard lock(m_output);
    endLine();
    QString terminalText = MessageTextWithLineFeeds(text);
    if (!terminalText.endsWith('\n')) {
        terminalText += '\n';
    }
    std::fputs(terminalText.toLocal8Bit().constData(), m_errors);
    std::fflush(m_errors);
}

bool TerminalUi::OpenProgressWindow(int /*itemCount*/) {
    m_buildCancelled = false;
    return true;
}

void TerminalUi::UpdateProgress(const QString& /*title*/, int itemNumber, int itemCount,
                                const QString& name) {
    showLine(QString::number(itemNumber) + QStringLiteral(" of ") + QString::number(itemCount) +
             QStringLiteral("  ") + name);
}

void TerminalUi::SetProgressBar(int /*value*/) {}

bool TerminalUi::PollCancel() {
    if (CancelRequested()) {
        StopDeadline();
        m_buildCancelled = true;
    }
    return m_buildCancelled;
}

bool TerminalUi::AskContinueLowMemory(const QString& text) {
    // Nobody can answer: warn, and go on as after OK.
    print(QStringLiteral("warning: ") + text);
    return true;
}

void TerminalUi::RemoveProgressBar() {}

void TerminalUi::ShowSaving(const QString& text) {
    // Saving cannot be cancelled; it is not cut short either.
    StopDeadline();
    showLine(text);
}

void TerminalUi::CloseProgressWindow(bool /*afterNormalEnd*/) {
    endLine();
}

bool TerminalUi::OpenAddingWindow(const QString& title, int pathCount) {
    m_addingTotal = pathCount;
    showLine(title);
    return true;
}

void TerminalUi::SetAddingProgress(int processedCount) {
    showLine(QStringLiteral("Adding files ... ") + QString::number(processedCount) +
             QStringLiteral(" of ") + QString::number(m_addingTotal));
}

AddingPoll TerminalUi::PollAdding() {
    if (!CancelRequested()) {
        return AddingPoll::Continue;
    }
    StopDeadline();
    return AddingPoll::Cancelled;
}

void TerminalUi::CloseAddingWindow() {
    endLine();
}

void TerminalUi::printLine(const QString& text) {
    print(text);
}

QString TerminalUi::SkipReason(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        return QStringLiteral("not found");
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return file.errorString();
    }
    if (imaging::IsUndecodableJpeg(path)) {
        return imaging::UndecodableJpegNote();
    }
    if (const imaging::MissingDecoder missing = imaging::MissingDecoderOfFile(path);
        missing != imaging::MissingDecoder::None) {
        return imaging::MissingDecoderNote(missing);
    }
    return QStringLiteral("not a supported image");
}

void TerminalUi::printSkipped(const QStringList& paths, const QStringList& notes) {
    if (paths.isEmpty()) {
        return;
    }
    QString text;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString& path = paths[i];
        // The drop's own note says most; a file without one is looked at again.
        const QString note = i < notes.size() ? notes[i] : QString();
        text += QStringLiteral("duzere-cli: skipped ") + path + QStringLiteral(": ") +
                (note.isEmpty() ? SkipReason(path) : note) + '\n';
    }
    print(text);
}

void TerminalUi::ShowSkippedFiles(const QStringList& paths) {
    // The window's summary, "format not supported", would be wrong for a path
    // that does not exist: each file gets its own reason.
    printSkipped(paths, {});
}

void TerminalUi::ShowSkippedFilesWithNotes(const QStringList& paths, const QStringList& notes) {
    printSkipped(paths, notes);
}

MessageAnswer TerminalUi::ShowMessage(const QString& text, MessageIcon /*icon*/,
                                      MessageButtons buttons) {
    print(text);
    // No one can answer a question here: take the answer that changes nothing.
    switch (buttons) {
    case MessageButtons::Ok:
        return MessageAnswer::Ok;
    case MessageButtons::OkCancel:
        return MessageAnswer::Cancel;
    case MessageButtons::YesNo:
        return MessageAnswer::No;
    }
    return MessageAnswer::Ok;
}

void TerminalUi::ReportFatalError(const QString& text) {
    m_fatalReported = true;
    print(text);
    if (m_exitOnFatal) {
        std::exit(1);
    }
}
