#include "filelist/ui/AddingFilesWindow.h"

#include "filelist/ui/SkippedFilesWindow.h"
#include "windowing/WindowPlacement.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The windows are serviced about once per frame of the display: often enough
// that they stay painted and a click on Cancel is seen at once, and seldom
// enough that files which come in quickly are not held up by drawing the
// windows after each one.
constexpr qint64 kServiceIntervalNs = 15'000'000;
// How long the full bar stays on screen before the window closes.
constexpr qint64 kFullBarMs = 250;

} // namespace

AddingFilesWindow::AddingFilesWindow(QWidget* mainWindow)
    : QDialog(mainWindow), m_mainWindow(mainWindow) {
    setObjectName(QStringLiteral("addingFilesWindow"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(450, 70);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("addingProgressBar"));
    m_bar->setTextVisible(false);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("addingCancelButton"));
    m_cancelButton->setFixedSize(100, 30);
    m_cancelButton->setAutoDefault(false);
    connect(m_cancelButton, &QPushButton::clicked, this,
            [this] { m_request = AddingPoll::Cancelled; });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 6, 5, 5);
    layout->addWidget(m_bar);
    layout->addWidget(m_cancelButton, 0, Qt::AlignHCenter);
}

bool AddingFilesWindow::OpenAddingWindow(const QString& title, int pathCount) {
    m_request = AddingPoll::Continue;
    m_closing = false;
    setWindowTitle(title);
    // Each file moves the bar by 100 steps so that small lists still move it
    // smoothly.
    m_bar->setRange(0, 100 * pathCount);
    m_bar->setValue(0);
    CenterWindow(this, m_mainWindow, true);
    if (m_mainWindow) {
        m_mainWindow->setEnabled(false);
    }
    serviceEvents();
    return true;
}

void AddingFilesWindow::SetAddingProgress(int processedCount) {
    // Stepping back and forth makes the bar draw the new value at once
    // instead of animating towards it.
    m_bar->setValue(100 * processedCount);
    m_bar->setValue(std::max(0, 100 * processedCount - 1));
    m_bar->setValue(100 * processedCount);
}

void AddingFilesWindow::serviceEvents() {
    QCoreApplication::processEvents();
    m_sinceServiced.start();
}

void AddingFilesWindow::serviceEventsEachFrame() {
    if (!m_sinceServiced.isValid() || m_sinceServiced.nsecsElapsed() >= kServiceIntervalNs) {
        serviceEvents();
    }
}

AddingPoll AddingFilesWindow::PollAdding() {
    serviceEventsEachFrame();
    return m_request;
}

void AddingFilesWindow::WaitForProbe() {
    serviceEventsEachFrame();
}

void AddingFilesWindow::CloseAddingWindow() {
    // The full bar stays a moment; the windows are painted meanwhile.
    QElapsedTimer shown;
    shown.start();
    serviceEvents();
    while (shown.elapsed() < kFullBarMs) {
        QThread::msleep(
            static_cast<unsigned long>(std::min<qint64>(kFullBarMs - shown.elapsed(), 5)));
        QCoreApplication::processEvents();
    }
    m_closing = true;
    hide();
    if (m_mainWindow) {
        m_mainWindow->setEnabled(true);
    }
}

void AddingFilesWindow::ShowSkippedFiles(const QStringList& paths) {
    ShowSkippedFilesWithNotes(paths, {});
}

void AddingFilesWindow::ShowSkippedFilesWithNotes(const QStringList& paths,
                                                  const QStringList& notes) {
    SkippedFilesWindow window(paths, m_mainWindow, notes);
    window.exec();
}

void AddingFilesWindow::closeEvent(QCloseEvent* event) {
    if (m_closing) {
        event->accept();
        return;
    }
    if (m_request == AddingPoll::Continue) {
        m_request = AddingPoll::Closed;
    }
    event->ignore();
}
