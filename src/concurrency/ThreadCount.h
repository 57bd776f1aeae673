#pragma once

#include <cstdint>

// How many threads a piece of work that reads files runs on: the one rule for
// the build's preparation and the drop's probes, from the request (-j), the
// cores, the open-file limit and the memory.

namespace concurrency {

// What the rule reads off the system.
struct ThreadLimits {
    int cores = 1;            // the processors this process may run on
    long openFileLimit = -1;  // the soft limit on open files; -1 for none
    int64_t memoryBytes = -1; // the physical memory available; -1 when unknown
};

// What a thread needs besides the images it works on, which the queue's
// budget accounts for: its stack, the decoders' and encoders' own buffers.
inline constexpr int64_t kMemoryPerThread = int64_t(32) << 20;

// The threads for `requested` (0 for one per core): at least one, no more
// than the limit on open files leaves descriptors for, and no more than the
// memory gives each kMemoryPerThread. A thread that finds no descriptor free
// waits for one (and an image plugin the system loads on the way may fail),
// and one without memory fails its page, so beyond that more threads only
// slow the work.
int ThreadCountFor(int requested, const ThreadLimits& limits);

// How many files work queued ahead may keep open beside `threads` threads:
// half the descriptors the threads and the process leave, at least one, at
// most `most`.
long FilesHeldAheadFor(int threads, long most, const ThreadLimits& limits);

// The limits of this process now.
ThreadLimits ThisProcessLimits();

// ThreadCountFor with this process's limits.
int ThreadCount(int requested);

} // namespace concurrency
