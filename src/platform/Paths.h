#pragma once

#include <QString>

namespace platform {

// Each path has no trailing separator; empty when the system cannot tell.
QString DesktopFolder();
QString ProgramFolder();
QString UserConfigFolder();

} // namespace platform
