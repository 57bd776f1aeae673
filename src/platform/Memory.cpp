#include "platform/Memory.h"

// Placeholder until the service is written.

namespace platform {
int64_t AvailablePhysicalMemory() { return 0; }
void TrimWorkingSet() {}
} // namespace platform
