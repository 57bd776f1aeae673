#pragma once

#include "buildjob/BuildProgress.h"
#include "filelist/AddingFiles.h"
#include "platform/UserMessages.h"

#include <QString>
#include <QStringList>
#include <cstdio>
#include <mutex>

// The command line's face of the progress windows and message boxes: progress
// on one updated line of standard error when it is a terminal, messages on
// standard error, and an interrupt taken as Cancel. Output may come from any
// thread (the library messages of probes on worker threads); lines never mix.
class TerminalUi : public BuildProgress, public AddingFilesUi, public UserMessages {
  public:
    // showProgress: standard error is a terminal and --quiet was not given.
    TerminalUi(std::FILE* errors, bool showProgress);

    // An interrupt, a termination request or a hang-up cancels between pages;
    // when no poll takes the cancel up within a second, because the program is
    // busy inside one file, the program ends at once with the interrupted
    // status (no deadline runs while the PDF is saved). A second one ends the
    // program at once, by that signal, after removing any temporary file that
    // has a name, as every other signal that ends the program does. A file
    // grown beyond the process's limit fails its write, which is reported,
    // instead of ending the program.
    static void InstallStopSignalHandlers();

    // Set from the signal handler; noticed at the next poll.
    static bool CancelRequested();
    static void ResetCancelRequest();
    bool CancelAsked() const override { return CancelRequested(); }

    bool buildWasCancelled() const { return m_buildCancelled; }
    bool fatalErrorReported() const { return m_fatalReported; }
    // A fatal report ends the process unless this is switched off (tests).
    void setExitOnFatalError(bool exitOnFatal) { m_exitOnFatal = exitOnFatal; }

    // One line of text on standard error, after the progress line if one is
    // shown; any thread.
    void printLine(const QString& text);

    // Why a path of the drop was not added, in a few words: "not found", the
    // system's reason when it cannot be read, "12-bit JPEG, which this system
    // cannot decode", else "not a supported image".
    static QString SkipReason(const QString& path);
    // One line per path: "duzere-cli: skipped PATH: REASON".
    void printSkipped(const QStringList& paths, const QStringList& notes);

    // BuildProgress
    bool OpenProgressWindow(int itemCount) override;
    void UpdateProgress(const QString& title, int itemNumber, int itemCount,
                        const QString& name) override;
    void SetProgressBar(int value) override;
    bool PollCancel() override;
    bool AskContinueLowMemory(const QString& text) override;
    void RemoveProgressBar() override;
    void ShowSaving(const QString& text) override;
    void CloseProgressWindow(bool afterNormalEnd) override;
    void TrimWorkingSet() override { AddingFilesUi::TrimWorkingSet(); }

    // AddingFilesUi
    bool OpenAddingWindow(const QString& title, int pathCount) override;
    void SetAddingProgress(int processedCount) override;
    AddingPoll PollAdding() override;
    void CloseAddingWindow() override;
    void ShowSkippedFiles(const QStringList& paths) override;
    void ShowSkippedFilesWithNotes(const QStringList& paths, const QStringList& notes) override;
    // No window shows a preview: the files' headers are all the list needs.
    bool WantsPreviews() const override { return false; }

    // UserMessages
    MessageAnswer ShowMessage(const QString& text, MessageIcon icon,
                              MessageButtons buttons) override;
    void ReportFatalError(const QString& text) override;

  private:
    void showLine(const QString& text);
    void endLine();
    void print(const QString& text);

    std::recursive_mutex m_output;
    std::FILE* m_errors;
    bool m_showProgress;
    bool m_lineShown = false;
    bool m_buildCancelled = false;
    bool m_fatalReported = false;
    bool m_exitOnFatal = true;
    int m_addingTotal = 0;
};
