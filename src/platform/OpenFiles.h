#pragma once

namespace platform {

// Lifts the limit on open files to what the system allows a process (within
// reason), so that a build can hold the photos it passes through open until
// the save, and makes room for them in the table of descriptors; call once
// at start-up, before any thread starts. Does nothing where unsupported.
void RaiseOpenFileLimit();

} // namespace platform
