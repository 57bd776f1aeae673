#pragma once

// How many threads a piece of work that reads files runs on: the one rule for
// the build's preparation and the drop's probes.

namespace concurrency {

// What the rule reads off the system.
struct ThreadLimits {
    int cores = 1;           // the processors this process may run on
    long openFileLimit = -1; // the soft limit on open files; -1 for none
};

// The threads for `requested` (0 for one per core): at least one, and no more
// than the limit on open files leaves descriptors for. A thread that finds no
// descriptor free waits for one (and an image plugin the system loads on the
// way may fail), so beyond that more threads only slow the work.
int ThreadCountFor(int requested, const ThreadLimits& limits);

// The limits of this process now.
ThreadLimits ThisProcessLimits();

// ThreadCountFor with this process's limits.
int ThreadCount(int requested);

} // namespace concurrency
