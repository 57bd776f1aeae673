#pragma once

#include <cstdint>

namespace platform {

// Physical memory available to new allocations, in bytes; 0 when unknown.
int64_t AvailablePhysicalMemory();

// Hands freed heap pages back to the system; does nothing where unsupported.
void TrimWorkingSet();

} // namespace platform
