// Feeds arbitrary bytes to the decision whether a PNG file's compressed pixels
// go into the PDF as they are stored. The estimate of a page's cost decides by
// the header alone, the page by the whole file, and the writer then takes the
// data: the header's answer must never be None, or another colour, where the
// whole file passes; it must depend on the first 33 bytes only; and data that
// passes must be taken by the writer, and be a whole PNG file on disk.

#include "FuzzInputFile.h"
#include "imaging/PngPassThrough.h"

#include "pdfwriter/PdfWriter.h"

#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "png_pass_through_fuzzer: %s\n", what);
    std::abort();
}

// The writer's colour for a colour that passes: 1 RGB, 2 palette, 3 grey.
int WriterColour(imaging::PngPassThroughColour colour) {
    switch (colour) {
    case imaging::PngPassThroughColour::Palette:
        return PDF_COLOUR_INDEXED;
    case imaging::PngPassThroughColour::Grey:
        return PDF_COLOUR_GREY;
    default:
        return PDF_COLOUR_RGB;
    }
}

bool WriterTakes(const std::vector<uint8_t>& png, imaging::PngPassThroughColour colour) {
    pdf_Reset();
    pdf_Create(PDF_ORIENTATION_PORTRAIT, "", PDF_UNIT_POINT);
    pdf_AddPage(-1, "");
    const int status = pdf_ImageFromMem("fuzz", PDF_IMAGE_PNG, WriterColour(colour), png.data(),
                                        static_cast<int64_t>(png.size()), 10, 10, 0, 0, 10, 10);
    pdf_Reset();
    return status == 0;
}

bool IsWholePngOnDisk(const std::vector<uint8_t>& png) {
    const FuzzInputFile input(png.data(), png.size());
    if (!input.written()) {
        return true; // nothing to check against
    }
    return imaging::IsWholePngFile(QString::fromStdString(input.path()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using imaging::PngPassThroughColour;
    // Exactly the input's bytes, so that a read past them is seen.
    const std::vector<uint8_t> png(data, data + size);
    const PngPassThroughColour header = imaging::PngHeaderPassThroughColour(data, size);
    if (size >= 33 && imaging::PngHeaderPassThroughColour(data, 33) != header) {
        Fail("the header's answer depends on bytes after the header chunk");
    }
    const PngPassThroughColour whole = imaging::PngPassThroughColourOf(png);
    if (whole == PngPassThroughColour::None) {
        return 0;
    }
    if (header != whole) {
        Fail("the header's answer rules out or misnames a file that passes");
    }
    if (!WriterTakes(png, whole)) {
        Fail("the writer refuses PNG data that passes");
    }
    if (!IsWholePngOnDisk(png)) {
        Fail("a file that passes is not a whole PNG file");
    }
    return 0;
}
