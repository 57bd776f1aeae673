#include "cli/TerminalUi.h"

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_cancelRequested = 0;
// A poll took the cancel up, or the PDF is being saved: no deadline then.
volatile std::sig_atomic_t g_deadlineOff = 0;

constexpr unsigned kCancelDeadlineSeconds = 1;

void OnInterrupt(int) {
    g_cancelRequested = 1;
    if (!g_deadlineOff) {
        alarm(kCancelDeadlineSeconds);
    }
}

void OnCancelDeadline(int) {
    if (g_deadlineOff) {
        return;
    }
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

} // namespace

void TerminalUi::InstallInterruptHandler() {
    struct sigaction deadline = {};
    deadline.sa_handler = OnCancelDeadline;
    sigemptyset(&deadline.sa_mask);
    sigaction(SIGALRM, &deadline, nullptr);

    struct sigaction interrupt = {};
    interrupt.sa_handler = OnInterrupt;
    // The second interrupt finds the default action: the program ends.
    interrupt.sa_flags = SA_RESETHAND;
    sigemptyset(&interrupt.sa_mask);
    sigaction(SIGINT, &interrupt, nullptr);
}

TerminalUi::TerminalUi(std::FILE* errors, bool showProgress)
    : m_errors(errors), m_showProgress(showProgress) {}

void TerminalUi::RequestCancel() {
    g_cancelRequested = 1;
}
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
    // Back to the start of the line and clear it, so the line is updated in place.
    std::fprintf(m_errors, "\r\033[K%s", text.toLocal8Bit().constData());
    std::fflush(m_errors);
    m_lineShown = true;
}

void TerminalUi::endLine() {
    if (m_lineShown) {
        std::fputs("\n", m_errors);
        std::fflush(m_errors);
        m_lineShown = false;
    }
}

void TerminalUi::print(const QString& text) {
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

void TerminalUi::ShowSkippedFiles(const QStringList& paths) {
    ShowSkippedFilesWithNotes(paths, {});
}

void TerminalUi::ShowSkippedFilesWithNotes(const QStringList& paths, const QStringList& notes) {
    QString text = QStringLiteral("Some files (") + QString::number(paths.size()) +
                   QStringLiteral(") were skipped, format not supported.\n");
    for (qsizetype i = 0; i < paths.size(); ++i) {
        text += paths[i];
        if (i < notes.size() && !notes[i].isEmpty()) {
            text += QStringLiteral(" (") + notes[i] + QLatin1Char(')');
        }
        text += '\n';
    }
    print(text);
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
