#pragma once

#include "filelist/AddingFiles.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>

class QProgressBar;
class QPushButton;

// The small window a drop shows while its files are added, and the
// skipped-files window after it.
class AddingFilesWindow : public QDialog, public AddingFilesUi {
    Q_OBJECT

  public:
    explicit AddingFilesWindow(QWidget* mainWindow);

    bool OpenAddingWindow(const QString& title, int pathCount) override;
    void SetAddingProgress(int processedCount) override;
    AddingPoll PollAdding() override;
    void CloseAddingWindow() override;
    void ShowSkippedFiles(const QStringList& paths) override;
    void ShowSkippedFilesWithNotes(const QStringList& paths, const QStringList& notes) override;
    void WaitForProbe() override;

    QPushButton* cancelButton() const { return m_cancelButton; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    // Takes every pending event.
    void serviceEvents();
    // The same when a frame's time has passed since the last time.
    void serviceEventsEachFrame();

    QPointer<QWidget> m_mainWindow;
    QProgressBar* m_bar;
    QPushButton* m_cancelButton;
    AddingPoll m_request = AddingPoll::Continue;
    bool m_closing = false;
    QElapsedTimer m_sinceServiced;
};
