#pragma once

#include "filelist/ui/ThumbnailWindow.h"
#include "settings/Settings.h"
#include "windowing/WindowPlacement.h"

#include <QColor>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <optional>

class FileList;
class FileListView;
class QWidget;

// Shows the preview of the list's current row in the thumbnail window: opens
// the window when there is a preview to show, docks it beside the main window
// or keeps it where the user put it, and closes it. The previews were made by
// the probe when the files were added; nothing is decoded here.
class ThumbnailDisplay : public QObject {
    Q_OBJECT

  public:
    // Follows `view`'s current row and `mainWindow`'s moves.
    ThumbnailDisplay(QWidget* mainWindow, FileListView* view, const FileList& list,
                     const Settings& settings);
    ~ThumbnailDisplay() override;

    // Shows the preview of `row`'s item; -1 closes the window.
    void ShowThumbnail(int row);
    // Moves the window to its place by the settings.
    void PlaceThumbnailWindow();
    void CloseThumbnailWindow();
    // The next ShowThumbnail draws even the preview it drew last, as after
    // the options changed the box or the background.
    void forgetShownPreview();

    // The open window, or null.
    ThumbnailWindow* window() const { return m_window; }
    // Where an unlocked window goes; empty until the window first opened.
    std::optional<QPoint> savedPosition() const { return m_savedPosition; }

  signals:
    // The user closed the window with its close box.
    void closedByUser();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void openWindow();
    void windowMoved(const QPoint& framePosition);
    void queuePlacing();
    QPoint dockedPosition() const;
    MainWindowFrame mainWindowFrame() const;
    // The free area of the main window's screen.
    QRect screenArea() const;
    // The thumbnail window's frame, or what it will be once framed.
    QSize frameSize() const;
    WindowSide side() const {
        return m_settings.ThumbSide == 2 ? WindowSide::Right : WindowSide::Left;
    }
    QColor background() const;
    TransparencyBackdrop backdrop() const;
    bool locked() const { return m_settings.ThumbLocked == 1; }

    QWidget* m_mainWindow;
    FileListView* m_view;
    const FileList& m_list;
    const Settings& m_settings;
    QPointer<ThumbnailWindow> m_window;
    // The cache key of the preview drawn last: 0, as for an item without a
    // preview, while nothing was drawn since the window last closed.
    qint64 m_shownPreview = 0;
    int m_shownEdit = 1; // the row's turn and mirror it was drawn with
    TransparencyBackdrop m_shownBackdrop = TransparencyBackdrop::Checkerboard;
    // The options changed how the window draws: draw again even the same.
    bool m_redrawPending = false;
    std::optional<QPoint> m_savedPosition;
    bool m_placeQueued = false;
    // A free window opening for the first time, its place not yet its own.
    bool m_choosingFirstPosition = false;
};
