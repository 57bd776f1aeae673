#pragma once

namespace imaging {

// True when the decoders of the formats the program reads can be loaded; the
// program cannot start without them.
bool ImagingAvailable();

} // namespace imaging
