#include "filelist/ui/ThumbnailWindow.h"

#include <QCloseEvent>
#include <QPainter>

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

void ThumbnailWindow::drawPreview(const QImage& preview, int box, const QColor& background) {
    QPainter painter(&m_canvas);
    painter.fillRect(0, 0, box, box, background);
    if (!preview.isNull()) {
        // Integer halves, truncated toward zero.
        painter.drawImage(QPoint((box - preview.width()) / 2, (box - preview.height()) / 2),
                          preview);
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
