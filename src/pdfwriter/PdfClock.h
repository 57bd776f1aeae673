#pragma once

#include "pdfwriter/PdfTesting.h"

#include <string>

// The local time now, from the system or from the clock a test set.
PdfClockReading ipf_ReadClock();

// The creation date as the file writes it between "(D:" and ")":
// yyyymmddhhiiss, then the zone as +hh'mm or -hh'mm when it is known.
std::string ipf_FormatCreationDate(const PdfClockReading& reading);
