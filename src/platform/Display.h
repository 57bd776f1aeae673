#pragma once

#include <QSize>

namespace platform {

// Size in pixels of the primary screen's current mode; 0 x 0 when there is no
// GUI application or no screen.
QSize PrimaryDisplaySize();

} // namespace platform
