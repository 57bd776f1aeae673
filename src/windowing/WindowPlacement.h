#pragma once

#include <QRect>

class QWidget;

// The rectangle `inner` moved, keeping its size, so that it is centred in
// `outer`; the halves are truncated toward zero, so a larger window ends up
// above and to the left of the one it is centred over.
QRect CenterRect(const QRect& inner, const QRect& outer);

// Moves `window` so that its frame is centred over the frame of `over`, or
// over the primary screen when there is none; shows it when `show` is true.
void CenterWindow(QWidget* window, QWidget* over, bool show = false);

// The side of the main window a window beside it goes to first.
enum class WindowSide { Left, Right };

// The main window as the windows placed beside it see it: its frame and the
// height of the title bar at the top of that frame.
struct MainWindowFrame {
    QRect frame;
    int titleBarHeight = 0;

    QRect titleBar() const { return {frame.left(), frame.top(), frame.width(), titleBarHeight}; }
};

// Where a window with a frame of `size` docks beside `main` on the screen's
// free area `screen`: on `side`, one pixel between the frames and its top one
// pixel below the main window's; on the other side when only that one has
// room; else moved onto the screen, below the main window's title bar.
QRect DockedWindowRect(const QRect& screen, const MainWindowFrame& main, QSize size,
                       WindowSide side);

// Where a window with a frame of `size` first opens so that it hides nothing
// of `main`: beside it on `side`, on the other side, below it or above it, the
// first of them with room on `screen`; else where it covers the least of the
// main window, never its title bar.
QRect ClearWindowRect(const QRect& screen, const MainWindowFrame& main, QSize size,
                      WindowSide side);
