#include "platform/Paths.h"

// Placeholder until the service is written.

namespace platform {
QString DesktopFolder() { return {}; }
QString ProgramFolder() { return {}; }
QString UserConfigFolder() { return {}; }
} // namespace platform
