/*
 * Finds widgets in a window that are too small for what they show and returns one readable
 * sentence per finding, so an empty list means none was found. ClippedWidgets walks the
 * descendants, passes over hidden and scrolled ones, and compares actual sizes with size hints,
 * text widths and the parent's area. Sizes are read as they stand, so the window must be laid out
 * beforehand.
 */
#include "ClippedWidgets.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTabBar>
#include <QTextDocument>
#include <algorithm>

namespace testsupport {

namespace {

// Falls back to the class name when no object name is set, and adds the text of labels and buttons
// so that unnamed ones can be told apart.
QString Describe(const QWidget* widget) {
    const QString name = widget->objectName().isEmpty()
                             ? QString::fromLatin1(widget->metaObject()->className())
                             : widget->objectName();
    if (const auto* label = qobject_cast<const QLabel*>(widget);
        label && !label->text().isEmpty()) {
        return name + QStringLiteral(" \"") + label->text() + QLatin1Char('"');
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        return name + QStringLiteral(" \"") + button->text() + QLatin1Char('"');
    }
    return name;
}

bool ShowsText(const QWidget* widget) {
    return qobject_cast<const QLabel*>(widget) || qobject_cast<const QAbstractButton*>(widget) ||
           qobject_cast<const QComboBox*>(widget) || qobject_cast<const QGroupBox*>(widget) ||
           qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}

// The width a label's plain, unwrapped text takes, or 0 where it does not
// apply (rich text, wrapped text, a picture).
int LabelTextWidth(const QLabel* label) {
    if (label->wordWrap() || label->text().isEmpty() || Qt::mightBeRichText(label->text())) {
        return 0;
    }
    QString text = label->text();
    // With a buddy, "&" marks the shortcut letter and is not drawn, so "&Name" is measured as
    // "Name". Without one it is drawn and counts.
    if (label->buddy()) {
        text.remove(QLatin1Char('&'));
    }
    // Lines are drawn below each other, so the widest one decides, not their sum.
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
    }
    return widest;
}

// Whether the widget lies in a part that scrolls, where it may run past the view.
bool InsideScrolledPart(const QWidget* widget) {
    // The search starts at the parent, so a scroll area is not taken as lying inside itself.
    for (const QWidget* holder = widget->parentWidget(); holder; holder = holder->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea*>(holder)) {
            return true;
        }
    }
    return false;
}

} // namespace

QStringList ClippedWidgets(const QWidget& window) {
    QStringList clipped;
    // The search goes through all levels below the window; the window itself is not in the list.
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        // isVisibleTo asks whether the widget would show if the window did, so the window need not
        // be on screen.
        if (!widget->isVisibleTo(&window) || InsideScrolledPart(widget)) {
            continue;
        }
        // A spin box counts as a whole: its edit has no frame of its own.
        if (qobject_cast<const QAbstractSpinBox*>(widget->parentWidget())) {
            continue;
        }
        // A menu bar that is too narrow can move entries into an extension menu, and then nothing
        // sticks out; only the hint tells.
        if (const auto* bar = qobject_cast<const QMenuBar*>(widget);
            bar && bar->sizeHint().width() > bar->width()) {
            clipped << QStringLiteral("the menu bar is %1 wide but needs %2")
                           .arg(bar->width())
                           .arg(bar->sizeHint().width());
        }
        // A tab bar likewise can scroll its tabs instead of overflowing, so its width is compared
        // with the hint too.
        if (const auto* tabs = qobject_cast<const QTabBar*>(widget);
            tabs && tabs->sizeHint().width() > tabs->width()) {
            clipped << QStringLiteral("the tab bar is %1 wide but needs %2")
                           .arg(tabs->width())
                           .arg(tabs->sizeHint().width());
        }
        if (!ShowsText(widget)) {
            continue;
        }
        // Falling short in one direction is enough. A widget without a hint gives -1 by -1, which
        // no real size is below.
        const QSize needed = widget->minimumSizeHint();
        if (widget->width() < needed.width() || widget->height() < needed.height()) {
            clipped << QStringLiteral("%1 is %2 x %3 but needs %4 x %5")
                           .arg(Describe(widget))
                           .arg(widget->width())
                           .arg(widget->height())
                           .arg(needed.width())
                           .arg(needed.height());
        }
        // contentsRect leaves out the frame and margins, so this compares the text with the room
        // it really has. One label can be listed here as well as above.
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            const int textWidth = LabelTextWidth(label);
            if (textWidth > label->contentsRect().width()) {
                clipped << QStringLiteral("%1 shows %2 of its %3 pixels")
                               .arg(Describe(label))
                               .arg(label->contentsRect().width())
                               .arg(textWidth);
            }
        }
        // Both rectangles are in the parent's coordinates. In a parent 100 wide, a widget at x 60
        // with width 50 covers 60 to 109 and is listed.
        const QWidget* holder = widget->parentWidget();
        if (holder && !holder->rect().contains(widget->geometry())) {
            clipped << Describe(widget) + QStringLiteral(" sticks out of ") + Describe(holder);
        }
    }
    return clipped;
}

} // namespace testsupport
