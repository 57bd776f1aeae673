#pragma once

namespace platform {

// Lifts the limit on open files to what the system allows a process (within
// reason), so that a build can hold the photos it passes through open until
// the save; call once at start-up. Does nothing where unsupported.
void RaiseOpenFileLimit();

} // namespace platform
