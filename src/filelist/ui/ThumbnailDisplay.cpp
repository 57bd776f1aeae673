#include "filelist/ui/ThumbnailDisplay.h"

#include "filelist/DroppedFiles.h"
#include "filelist/FileList.h"
#include "filelist/ui/FileListView.h"
#include "filelist/ui/ThumbnailWindow.h"
#include "imaging/UprightImage.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

ThumbnailDisplay::ThumbnailDisplay(QWidget* mainWindow, FileListView* view, const FileList& list,
                                   const Settings& settings)
    : QObject(mainWindow), m_mainWindow(mainWindow), m_view(view), m_list(list),
      m_settings(settings) {
    m_mainWindow->installEventFilter(this);
    // A press on no row closes the window; every new current row shows its
    // preview, whether the mouse or the keyboard moved it.
    connect(m_view, &FileListView::rowPressed, this, &ThumbnailDisplay::ShowThumbnail);
    connect(m_view, &FileListView::currentRowChanged, this, [this](int row) {
        if (row >= 0) {
            ShowThumbnail(row);
        }
    });
    connect(m_view, &FileListView::rowDragEndedWithoutDrop, this,
            &ThumbnailDisplay::CloseThumbnailWindow);
}

ThumbnailDisplay::~ThumbnailDisplay() {
    delete m_window;
}

void ThumbnailDisplay::ShowThumbnail(int row) {
    if (row == -1) {
        CloseThumbnailWindow();
        return;
    }
    if (m_settings.ShowThumbs == 0 || row < 0 || row >= m_list.count()) {
        return;
    }
    const QImage& preview = m_list.at(row).preview;
    if (preview.isNull()) {
        // A row without a preview (one put back by an undo keeps none) opens
        // no window, but an open one no longer shows another row's preview.
        if (m_window && m_shownPreview != 0) {
            m_shownPreview = 0;
            m_window->drawPreview(preview, ThumbnailSize(m_settings.ThumbSize), background());
        }
        return;
    }
    const qint64 key = preview.cacheKey();
    const int edit = EditOrientationOf(m_list.at(row));
    const TransparencyBackdrop shownBackdrop = backdrop();
    if (key == m_shownPreview && edit == m_shownEdit && shownBackdrop == m_shownBackdrop &&
        !m_redrawPending) {
        return;
    }
    m_shownPreview = key;
    m_shownEdit = edit;
    m_shownBackdrop = shownBackdrop;
    m_redrawPending = false;
    if (!m_window) {
        openWindow();
    }
    // The preview made when the file was added, turned as the user turned
    // the row: nothing is decoded again.
    const QImage shown = imaging::UprightImage(preview, edit);
    m_window->drawPreview(shown.isNull() ? preview : shown, ThumbnailSize(m_settings.ThumbSize),
                          background(), shownBackdrop);
}

TransparencyBackdrop ThumbnailDisplay::backdrop() const {
    // As the page will show the transparent parts.
    switch (m_settings.TransparencyMode) {
    case 1:
        return TransparencyBackdrop::Black;
    case 2:
        return TransparencyBackdrop::White;
    default:
        return TransparencyBackdrop::Checkerboard;
    }
}

QColor ThumbnailDisplay::background() const {
    return m_settings.ThumbColor == 2 ? QColor(Qt::white) : QColor(Qt::black);
}

void ThumbnailDisplay::openWindow() {
    const int box = ThumbnailSize(m_settings.ThumbSize);
    m_window = new ThumbnailWindow(m_mainWindow, box);
    connect(m_window, &ThumbnailWindow::closeRequested, this, [this] {
        CloseThumbnailWindow();
        emit closedByUser();
    });
    connect(m_window, &ThumbnailWindow::moved, this, &ThumbnailDisplay::windowMoved);
    // A first, free window is placed again once its frame is known.
    m_choosingFirstPosition = !m_savedPosition;
    PlaceThumbnailWindow();
    m_window->show();
    m_mainWindow->activateWindow();
    m_view->setFocus();
    // The frame's size is known only once the window manager has framed the
    // window; a window docked to the left needs it.
    queuePlacing();
}

MainWindowFrame ThumbnailDisplay::mainWindowFrame() const {
    const QRect frame = m_mainWindow->frameGeometry();
    return {frame, m_mainWindow->geometry().top() - frame.top()};
}

QRect ThumbnailDisplay::screenArea() const {
    const QScreen* screen = m_mainWindow->screen();
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen ? screen->availableGeometry() : QRect();
}

QSize ThumbnailDisplay::frameSize() const {
    const QSize frame = m_window->frameGeometry().size();
    if (frame != m_window->size()) {
        return frame;
    }
    // Not framed yet: the window manager frames it as it framed the main
    // window.
    return m_window->size() + m_mainWindow->frameGeometry().size() - m_mainWindow->size();
}

QPoint ThumbnailDisplay::dockedPosition() const {
    // Qt's frame geometry is the visible frame of both windows.
    return DockedWindowRect(screenArea(), mainWindowFrame(), frameSize(), side()).topLeft();
}

void ThumbnailDisplay::PlaceThumbnailWindow() {
    if (!m_window) {
        return;
    }
    if (locked()) {
        m_savedPosition = dockedPosition();
    } else if (!m_savedPosition || m_choosingFirstPosition) {
        m_savedPosition =
            ClearWindowRect(screenArea(), mainWindowFrame(), frameSize(), side()).topLeft();
    }
    if (m_savedPosition && m_window->pos() != *m_savedPosition) {
        m_window->move(*m_savedPosition);
    }
}

void ThumbnailDisplay::queuePlacing() {
    if (m_placeQueued) {
        return;
    }
    m_placeQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_placeQueued = false;
            PlaceThumbnailWindow();
            m_choosingFirstPosition = false;
        },
        Qt::QueuedConnection);
}

void ThumbnailDisplay::windowMoved(const QPoint& framePosition) {
    if (!locked()) {
        if (m_choosingFirstPosition) {
            return;
        }
        // Wherever the user puts it, it comes back there.
        m_savedPosition = framePosition;
        return;
    }
    // Docked, it goes back beside the main window: the window manager offers
    // the move in the window menu whatever the program asks for.
    if (framePosition != dockedPosition()) {
        queuePlacing();
    }
}

void ThumbnailDisplay::CloseThumbnailWindow() {
    m_shownPreview = 0;
    m_redrawPending = false;
    if (!m_window) {
        return;
    }
    ThumbnailWindow* window = m_window;
    m_window = nullptr;
    window->disconnect(this);
    window->hide();
    // It may be closing from inside its own event handler.
    window->deleteLater();
}

void ThumbnailDisplay::forgetShownPreview() {
    m_shownPreview = 0;
    m_redrawPending = m_window != nullptr;
}

bool ThumbnailDisplay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_mainWindow && m_window) {
        if (event->type() == QEvent::Move) {
            // Once per burst of moves, after the main window got there.
            queuePlacing();
        } else if (event->type() == QEvent::Resize) {
            PlaceThumbnailWindow();
        }
    }
    return QObject::eventFilter(watched, event);
}
