#include "windowing/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cstdint>

QRect CenterRect(const QRect& inner, const QRect& outer) {
    QRect result = inner;
    result.moveTo(outer.left() + (outer.width() - inner.width()) / 2,
                  outer.top() + (outer.height() - inner.height()) / 2);
    return result;
}

void CenterWindow(QWidget* window, QWidget* over, bool show) {
    if (!window) {
        return;
    }
    // A window not yet shown has no frame; its size is still what matters.
    window->ensurePolished();
    window->adjustSize();
    QRect frame = window->frameGeometry();
    if (frame.isEmpty()) {
        frame = QRect(QPoint(0, 0), window->size());
    }
    QRect target;
    if (over && over->isVisible()) {
        target = over->frameGeometry();
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        target = screen->geometry();
    } else {
        target = QRect(0, 0, 0, 0);
    }
    const QRect centred = CenterRect(frame, target);
    // move() places the frame's top-left corner.
    window->move(centred.topLeft());
    if (show) {
        window->show();
    }
}

namespace {

// `rect` moved the least that puts it on `screen`; one larger than the screen
// keeps its top-left corner on it.
QRect MovedOnto(QRect rect, const QRect& screen) {
    rect.moveLeft(
        std::max(screen.left(), std::min(rect.left(), screen.right() - rect.width() + 1)));
    rect.moveTop(std::max(screen.top(), std::min(rect.top(), screen.bottom() - rect.height() + 1)));
    return rect;
}

bool FitsAcross(const QRect& rect, const QRect& screen) {
    return rect.left() >= screen.left() && rect.right() <= screen.right();
}

bool FitsDown(const QRect& rect, const QRect& screen) {
    return rect.top() >= screen.top() && rect.bottom() <= screen.bottom();
}

// `rect`, on the screen, moved off the main window's title bar: below it, or
// above the main window when there is no room below. Where neither has room it
// stays on the screen.
QRect OffTitleBar(QRect rect, const QRect& screen, const MainWindowFrame& main) {
    const QRect titleBar = main.titleBar();
    if (!rect.intersects(titleBar)) {
        return rect;
    }
    for (const int top : {titleBar.bottom() + 2, main.frame.top() - rect.height() - 1}) {
        const QRect moved = rect.translated(0, top - rect.top());
        if (FitsDown(moved, screen)) {
            return moved;
        }
    }
    return rect;
}

int64_t OverlapArea(const QRect& a, const QRect& b) {
    const QRect common = a.intersected(b);
    return common.isEmpty() ? 0 : int64_t(common.width()) * common.height();
}

QRect Beside(const MainWindowFrame& main, QSize size, WindowSide side) {
    const QRect& frame = main.frame;
    const int left =
        side == WindowSide::Right ? frame.right() + 2 : frame.left() - size.width() - 1;
    return {QPoint(left, frame.top() + 1), size};
}

WindowSide Other(WindowSide side) {
    return side == WindowSide::Right ? WindowSide::Left : WindowSide::Right;
}

} // namespace

QRect DockedWindowRect(const QRect& screen, const MainWindowFrame& main, QSize size,
                       WindowSide side) {
    for (const WindowSide tried : {side, Other(side)}) {
        const QRect beside = Beside(main, size, tried);
        if (FitsAcross(beside, screen)) {
            // Moved up or down only, it stays beside the main window.
            return MovedOnto(beside, screen);
        }
    }
    return OffTitleBar(MovedOnto(Beside(main, size, side), screen), screen, main);
}

QRect ClearWindowRect(const QRect& screen, const MainWindowFrame& main, QSize size,
                      WindowSide side) {
    const QRect& frame = main.frame;
    // Below and above, it lines up with the main window's edge on `side`.
    const int alignedLeft =
        side == WindowSide::Right ? frame.right() - size.width() + 1 : frame.left();
    const QRect tried[] = {
        Beside(main, size, side),
        Beside(main, size, Other(side)),
        QRect(QPoint(alignedLeft, frame.bottom() + 2), size),
        QRect(QPoint(alignedLeft, frame.top() - size.height() - 1), size),
    };
    for (const QRect& candidate : tried) {
        const QRect onScreen = MovedOnto(candidate, screen);
        if (screen.contains(onScreen) && !onScreen.intersects(frame)) {
            return onScreen;
        }
    }
    // No room anywhere: the least of the main window hidden, the screen's
    // corners tried too, in the order above on a tie.
    const QRect corners[] = {
        QRect(QPoint(screen.right() - size.width() + 1, screen.top()), size),
        QRect(QPoint(screen.left(), screen.top()), size),
        QRect(QPoint(screen.right() - size.width() + 1, screen.bottom() - size.height() + 1), size),
        QRect(QPoint(screen.left(), screen.bottom() - size.height() + 1), size),
    };
    QRect best;
    int64_t bestOverlap = -1;
    auto consider = [&](const QRect& candidate) {
        const QRect placed = OffTitleBar(MovedOnto(candidate, screen), screen, main);
        const int64_t overlap = placed.intersects(main.titleBar())
                                    ? int64_t(size.width()) * size.height() + 1
                                    : OverlapArea(placed, frame);
        if (bestOverlap < 0 || overlap < bestOverlap) {
            best = placed;
            bestOverlap = overlap;
        }
    };
    for (const QRect& candidate : tried) {
        consider(candidate);
    }
    for (const QRect& candidate : corners) {
        consider(candidate);
    }
    return best;
}
