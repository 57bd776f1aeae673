/*
 * Draws a small tooltip-like label that sizes itself to one line of text and is cut to a rounded
 * shape. setText fixes the size and the mask, showAt places the window, and paintEvent fills the
 * same shape in the tooltip colours. Text is set before the label is first shown, as the size
 * comes from it.
 */
#include "filelist/ui/DragLabel.h"

#include <QApplication>
#include <QBitmap>
#include <QPainter>
#include <QToolTip>

namespace {

// Room around the text, and the rounding of the corners.
constexpr int kPaddingX = 10;
constexpr int kPaddingY = 5;
constexpr qreal kCornerRadius = 2.5;

} // namespace

DragLabel::DragLabel(QWidget* owner)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                         Qt::WindowTransparentForInput) {
    setObjectName(QStringLiteral("dragLabel"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The font of the program's controls, whatever the owner uses.
    setFont(QApplication::font());
}

void DragLabel::setText(const QString& text) {
    m_text = text;
    const QFontMetrics metrics(font());
    // Text 80 pixels wide in a font 16 pixels high gives a label of 100 x 26.
    const QSize size(metrics.horizontalAdvance(text) + 2 * kPaddingX,
                     metrics.height() + 2 * kPaddingY);
    setFixedSize(size);
    // Without a compositor a translucent window would show black corners;
    // a mask cuts them off everywhere.
    QBitmap mask(size);
    // Pixels of color0 are cut away, those of color1 stay part of the window.
    mask.fill(Qt::color0);
    QPainter painter(&mask);
    painter.setPen(Qt::color1);
    painter.setBrush(Qt::color1);
    // The outline adds a pixel to the right and below, hence the 1 taken off.
    painter.drawRoundedRect(QRectF(0, 0, size.width() - 1, size.height() - 1), kCornerRadius,
                            kCornerRadius);
    // Painting on the bitmap has to end before the mask is taken from it.
    painter.end();
    setMask(mask);
    // A new text of the same size causes no resize, so the repaint is asked for here.
    update();
}

void DragLabel::showAt(const QPoint& globalPosition) {
    move(globalPosition);
    if (!isVisible()) {
        show();
    }
}

void DragLabel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QPalette colours = QToolTip::palette();
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(colours.color(QPalette::ToolTipBase));
    // The half pixel centres the 1-pixel outline on the outermost pixels, which keeps it inside
    // the window.
    painter.drawRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), kCornerRadius,
                            kCornerRadius);
    painter.setPen(colours.color(QPalette::ToolTipText));
    painter.drawText(QRect(kPaddingX, kPaddingY, width() - 2 * kPaddingX, height() - 2 * kPaddingY),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
}
