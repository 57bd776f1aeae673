#pragma once

// The clock the tests date their documents by, so that a build gives the same
// bytes every time.

#include "pdfwriter/PdfTesting.h"

namespace testsupport {

// 5 March 2024, 14:07:09, one hour east of UTC.
PdfClockReading FixedClock();

} // namespace testsupport
