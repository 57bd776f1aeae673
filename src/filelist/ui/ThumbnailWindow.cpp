#include "filelist/ui/ThumbnailWindow.h"

#include <QCloseEvent>
#include <QPainter>

namespace {

// The squares of the checkerboard, from the preview's top-left corner.
constexpr int kCheckerSquare = 8;
const QColor kCheckerLight(0xff, 0xff, 0xff);
const QColor kCheckerDark(0xcc, 0xcc, 0xcc);

void DrawBackdrop(QPainter& painter, const QRect& area, TransparencyBackdrop backdrop) {
    switch (backdrop) {
    case TransparencyBackdrop::Black:
        painter.fillRect(area, Qt::black);
        return;
    case TransparencyBackdrop::White:
        painter.fillRect(area, Qt::white);
        return;
    case TransparencyBackdrop::Checkerboard:
        painter.fillRect(area, kCheckerLight);
        for (int y = 0; y < area.height(); y += kCheckerSquare) {
            for (int x = (y / kCheckerSquare) % 2 == 0 ? kCheckerSquare : 0; x < area.width();
                 x += 2 * kCheckerSquare) {
                painter.fillRect(
                    QRect(area.topLeft() + QPoint(x, y), QSize(kCheckerSquare, kCheckerSquare))
                        .intersected(area),
                    kCheckerDark);
            }
        }
        return;
    }
}

} // namespace

ThumbnailWindow::ThumbnailWindow(QWidget* owner, int box)
    // A tool window with a title and a close box only: it cannot be resized,
    // minimised or maximised, so the window menu holds Move and Close.
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_canvas(box, box, QImage::Format_RGB888) {
    setObjectName(QStringLiteral("thumbnailWindow"));
    setWindowTitle(QStringLiteral("duzere - Thumbnail"));
    setFixedSize(box, box);
    // Opening it leaves the keyboard with the list.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The canvas covers every pixel: no background to erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_canvas.fill(Qt::black);
}

void ThumbnailWindow::drawPreview(const QImage& preview, int box, const QColor& background,
                                  TransparencyBackdrop backdrop) {
    QPainter painter(&m_canvas);
    painter.fillRect(0, 0, box, box, background);
    if (!preview.isNull()) {
        // Integer halves, truncated toward zero.
        const QRect area(QPoint((box - preview.width()) / 2, (box - preview.height()) / 2),
                         preview.size());
        if (preview.hasAlphaChannel()) {
            DrawBackdrop(painter, area, backdrop);
        }
        painter.drawImage(area.topLeft(), preview);
    }
    painter.end();
    update();
}

void ThumbnailWindow::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.drawImage(QRect(QPoint(0, 0), m_canvas.size()), m_canvas);
}

void ThumbnailWindow::closeEvent(QCloseEvent* event) {
    // The owner closes the window itself; this only tells it that the user
    // asked for it.
    event->ignore();
    emit closeRequested();
}

void ThumbnailWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    emit moved(pos());
}
