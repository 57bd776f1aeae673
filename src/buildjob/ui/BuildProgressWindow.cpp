/*
 * Shows the progress of a build and gathers the wish to cancel it, while the build itself runs
 * elsewhere and calls in. The Cancel button, Escape and the close box do no more than set one
 * flag, which PollCancel hands to the build. Since the build's calls keep the thread from its
 * normal event loop, many methods here handle waiting events themselves, and clicks and repaints
 * get through only then. OpenProgressWindow disables the main window and CloseProgressWindow
 * enables it again, so each opening needs its closing.
 */
#include "buildjob/ui/BuildProgressWindow.h"

#include "imaging/ImagingStatus.h"
#include "windowing/MessageBoxes.h"
#include "windowing/WindowPlacement.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

BuildProgressWindow::BuildProgressWindow(QWidget* mainWindow)
    : QDialog(mainWindow), m_mainWindow(mainWindow) {
    setObjectName(QStringLiteral("buildProgressWindow"));
    // CustomizeWindowHint drops the default title bar buttons, so that only the title and the
    // close box asked for here remain.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(450, 120);

    m_counterLine = new QLabel(this);
    m_counterLine->setObjectName(QStringLiteral("buildCounterLine"));
    m_nameLine = new QLabel(this);
    m_nameLine->setObjectName(QStringLiteral("buildFileNameLine"));
    for (QLabel* line : {m_counterLine, m_nameLine}) {
        line->setAlignment(Qt::AlignCenter);
        QFont bold = line->font();
        bold.setBold(true);
        line->setFont(bold);
    }
    // A long path must not widen the fixed window.
    m_nameLine->setTextFormat(Qt::PlainText);
    m_nameLine->setMinimumWidth(1);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("buildProgressBar"));
    m_bar->setTextVisible(false);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("buildCancelButton"));
    m_cancelButton->setFixedSize(100, 30);
    // A QDialog presses an auto-default button on Enter, which here would cancel the build by
    // accident.
    m_cancelButton->setAutoDefault(false);
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { m_cancelRequested = true; });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 8, 5, 5);
    layout->setSpacing(4);
    layout->addWidget(m_counterLine);
    layout->addWidget(m_nameLine);
    layout->addWidget(m_bar);
    layout->addWidget(m_cancelButton, 0, Qt::AlignHCenter);
}

BuildProgressWindow::~BuildProgressWindow() = default;

void BuildProgressWindow::drainEvents() {
    // Handles what is waiting, for 10 ms at most, and returns earlier when nothing is left.
    // Clicks, keys and close events are among it, so the cancel flag can change during this call.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool BuildProgressWindow::OpenProgressWindow(int itemCount) {
    // Everything an earlier run left behind is undone here: its cancel wish, the bar hidden by
    // RemoveProgressBar, and the counter and button changed by ShowSaving.
    m_cancelRequested = false;
    m_closing = false;
    m_bar->setRange(0, itemCount);
    m_bar->setValue(0);
    m_bar->show();
    m_counterLine->show();
    m_cancelButton->setEnabled(true);
    setWindowTitle(QString());
    CenterWindow(this, m_mainWindow, true);
    if (m_mainWindow) {
        m_mainWindow->setEnabled(false);
    }
    // The window itself stays usable while its owner is disabled.
    setEnabled(true);
    drainEvents();
    return true;
}

void BuildProgressWindow::UpdateProgress(const QString& title, int itemNumber, int itemCount,
                                         const QString& name) {
    setWindowTitle(title);
    raise();
    activateWindow();
    m_counterLine->setText(QString::number(itemNumber) + QStringLiteral(" of ") +
                           QString::number(itemCount));
    // Cut in the middle, so that the start of a path and its file name at the end both stay
    // readable: of the 450 pixels 430 are allowed for the text. The tooltip has the whole name.
    m_nameLine->setText(fontMetrics().elidedText(name, Qt::ElideMiddle, width() - 20));
    m_nameLine->setToolTip(name);
    drainEvents();
}

void BuildProgressWindow::SetProgressBar(int value) {
    m_bar->setValue(value);
}

bool BuildProgressWindow::PollCancel() {
    // Events come first, so that a click still waiting in the queue counts in this very answer.
    drainEvents();
    return m_cancelRequested;
}

bool BuildProgressWindow::AskContinueLowMemory(const QString& text) {
    // While the question is open this window takes no input, so Cancel cannot be pressed behind
    // it. An answer other than Ok means that the build should not go on.
    setEnabled(false);
    const bool goOn =
        MessageBoxes(m_mainWindow)
            .ShowMessage(text, MessageIcon::Warning, MessageButtons::OkCancel) == MessageAnswer::Ok;
    setEnabled(true);
    drainEvents();
    return goOn;
}

void BuildProgressWindow::RemoveProgressBar() {
    m_bar->hide();
}

void BuildProgressWindow::ShowSaving(const QString& text) {
    m_cancelButton->setEnabled(false);
    m_counterLine->hide();
    drainEvents();
    m_nameLine->setText(text);
    // The text was set after the events were handled, so it is painted at once here; otherwise it
    // would wait for the next round of events, which may come only after the saving.
    repaint();
}

void BuildProgressWindow::CloseProgressWindow(bool afterNormalEnd) {
    if (afterNormalEnd) {
        // Long enough for the last state to be seen.
        QThread::msleep(100);
    }
    // From here on closeEvent lets the window close instead of taking it for Cancel.
    m_closing = true;
    hide();
    // The QPointer is null when the main window has been destroyed meanwhile.
    if (m_mainWindow) {
        m_mainWindow->setEnabled(true);
    }
}

void BuildProgressWindow::KeepResponsive() {
    // Decoding and encoding a large photo takes seconds; the pages are
    // prepared on the build's threads while the window paints and Cancel can
    // be pressed.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BuildProgressWindow::closeEvent(QCloseEvent* event) {
    if (m_closing) {
        event->accept();
        return;
    }
    // The close box means Cancel; the window stays until the run ends.
    m_cancelRequested = true;
    event->ignore();
}

void BuildProgressWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        m_cancelRequested = true;
        // Not passed on, because QDialog answers Escape by rejecting, which would hide the window
        // while the build still runs.
        return;
    }
    QDialog::keyPressEvent(event);
}
