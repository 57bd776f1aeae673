// Feeds arbitrary bytes to the PDF writer as PNG data of every colour type:
// the chunk walk must refuse what it cannot use, never read past the data.

#include "pdfwriter/PdfWriter.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (int colour = 1; colour <= 3; ++colour) {
        pdf_Reset();
        pdf_Create(1, "", 1);
        pdf_AddPage(-1, "");
        pdf_ImageFromMem("fuzz", 2, colour, data, static_cast<int64_t>(size), 10, 10, 0, 0, 10, 10);
    }
    pdf_Reset();
    return 0;
}
