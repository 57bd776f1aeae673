#pragma once

namespace platform {

// Lifts the limit on open files to what the system allows a process (within
// reason), so that a build can hold the photos it passes through open until
// the save; call once at start-up. Does nothing where unsupported.
void RaiseOpenFileLimit();

// Of `wanted` threads that each read files, as many as the limit on open
// files leaves descriptors for, and at least one: a thread that finds none
// free waits for them (and the image plugins the system loads on the way may
// fail), so beyond that more threads only slow the work.
int ThreadsForOpenFileLimit(int wanted);

} // namespace platform
