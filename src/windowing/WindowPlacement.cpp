#include "windowing/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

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
