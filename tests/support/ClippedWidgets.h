#pragma once

// A check that a window leaves every text it shows its room, whatever the font.

#include <QStringList>

class QWidget;

namespace testsupport {

// The widgets of `window` that show text with less room than they ask for or
// than their text takes (a label that would elide or cut it), or that stick
// out of what holds them; each described for a failure message.
QStringList ClippedWidgets(const QWidget& window);

} // namespace testsupport
