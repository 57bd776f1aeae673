#pragma once

// Checks that the program can run before any window opens: the image decoders
// must be there. Shows "GDI+ initialization error." and returns false when they
// are not.
bool StartupChecks();
