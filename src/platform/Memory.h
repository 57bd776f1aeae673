#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// Physical memory available to new allocations, in bytes; 0 when unknown.
int64_t AvailablePhysicalMemory();

// The MemAvailable line of a /proc/meminfo text, in bytes; 0 when the text has
// no such line or its number cannot be read.
int64_t MemAvailableFromMeminfo(std::string_view meminfo);

// Hands freed heap pages back to the system; does nothing where unsupported.
void TrimWorkingSet();

// Has every block of image size (several MiB) mapped on its own and handed
// back when freed, so that pages prepared on many threads do not leave the
// heaps ever larger; call once at start-up. Does nothing where unsupported.
void KeepLargeBlocksOutOfTheHeap();

} // namespace platform
