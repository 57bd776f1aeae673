#pragma once

#include "buildjob/BuildProgress.h"

#include <QDialog>
#include <QPointer>
#include <atomic>

class QLabel;
class QProgressBar;
class QPushButton;

// The window a build shows while it runs: counter, file name, bar, Cancel, and
// the free memory in the title. Pages are prepared on a worker thread while
// the window keeps painting; Cancel and the close box take effect between
// pages.
class BuildProgressWindow : public QDialog, public BuildProgress {
    Q_OBJECT

  public:
    explicit BuildProgressWindow(QWidget* mainWindow);
    ~BuildProgressWindow() override;

    bool OpenProgressWindow(int itemCount) override;
    void UpdateProgress(const QString& title, int itemNumber, int itemCount,
                        const QString& name) override;
    void SetProgressBar(int value) override;
    bool PollCancel() override;
    bool AskContinueLowMemory(const QString& text) override;
    void RemoveProgressBar() override;
    void ShowSaving(const QString& text) override;
    void CloseProgressWindow(bool afterNormalEnd) override;
    bool StaysResponsive() const override { return true; }
    bool CancelAsked() const override { return m_cancelRequested; }
    void KeepResponsive() override;

    bool cancelRequested() const { return m_cancelRequested; }

    // Pressing Cancel, for tests and accessibility tools alike.
    QPushButton* cancelButton() const { return m_cancelButton; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void drainEvents();

    QPointer<QWidget> m_mainWindow;
    QLabel* m_counterLine;
    QLabel* m_nameLine;
    QProgressBar* m_bar;
    QPushButton* m_cancelButton;
    // Read by the threads that recognise text, to stop within a page.
    std::atomic<bool> m_cancelRequested = false;
    bool m_closing = false;
};
