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
