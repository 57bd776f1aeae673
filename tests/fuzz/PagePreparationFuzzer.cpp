// Feeds arbitrary bytes to the preparation of one page, which decides what of
// a file goes into the PDF. The first byte chooses the options (re-encoding,
// JPEG pass-through from memory or from the file, lossless, scaled, each
// transparency mode, turned by the EXIF orientation) and the JPEG quality; the
// rest is the file. A page that is ready must hold data of the kind, colour
// and size it declares (a whole JPEG, a PNG whose pixels pass as stored, a
// soft mask of the data's size), the upright size of the file unless scaled,
// and data the writer takes; a page that is not holds no data.

#include "FuzzInputFile.h"
#include "buildjob/PagePreparation.h"

#include "imaging/ExifOrientation.h"
#include "imaging/ImagePreparation.h"
#include "imaging/ImageStructureCheck.h"
#include "imaging/ImagingStatus.h"
#include "imaging/JpegDecoder.h"
#include "imaging/JpegStructure.h"
#include "imaging/PngPassThrough.h"
#include "imaging/Transparency.h"
#include "pdfwriter/PdfWriter.h"

#include <QBuffer>
#include <QByteArray>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace imaging;

// Images up to this size are decoded; larger ones (up to the pixel limit,
// which is refused at once) would only make a run slow.
constexpr long long kDecodedPixels = 4'000'000;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "page_preparation_fuzzer: %s\n", what);
    std::abort();
}

constexpr int kModes = 12;

PageImageOptions OptionsOfMode(uint8_t choice) {
    PageImageOptions options;
    options.jpegQuality = JpegQualityForSetting(1 + (choice / kModes) % 10);
    switch (choice % kModes) {
    case 0: // re-encoded, transparent parts black
        break;
    case 1:
        options.jpegPassThrough = true;
        break;
    case 2:
        options.jpegPassThrough = true;
        options.jpegPassThroughByFile = true;
        break;
    case 3:
        options.jpegCompression = false;
        break;
    case 4:
        options.imageScaling = 40;
        break;
    case 5:
        options.jpegCompression = false;
        options.imageScaling = 70;
        options.resizeOnlyIfWider = 16;
        break;
    case 6:
        options.transparencyMode = TRANSPARENCY_WHITE;
        // A JPEG that would grow is taken as it is stored.
        options.keepSmallerJpeg = true;
        break;
    case 7:
        options.jpegCompression = false;
        options.transparencyMode = TRANSPARENCY_KEPT;
        break;
    case 8:
        options.transparencyMode = TRANSPARENCY_KEPT;
        options.imageScaling = 50;
        break;
    case 9:
        options.applyOrientation = true;
        break;
    case 10:
        options.applyOrientation = true;
        options.jpegPassThrough = true;
        break;
    default:
        options.applyOrientation = true;
        options.jpegCompression = false;
        options.transparencyMode = TRANSPARENCY_KEPT;
        break;
    }
    return options;
}

struct DataHeader {
    int width = 0;
    int height = 0;
    int colour = 0;
};

DataHeader JpegDataHeader(const std::vector<uint8_t>& data) {
    if (!IsCompleteJpeg(data.data(), data.size())) {
        Fail("a page's JPEG data is no whole JPEG");
    }
    QByteArray bytes(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    JpegHeader header;
    if (ReadJpegHeader(device, header) != IMAGING_OK || !header.storable) {
        Fail("a page's JPEG data has no header a PDF can hold");
    }
    const int colour = header.pixelFormat == PixelFormat::Grey8    ? PDF_COLOUR_GREY
                       : header.pixelFormat == PixelFormat::Cmyk32 ? PDF_COLOUR_CMYK
                                                                   : PDF_COLOUR_RGB;
    return {header.width, header.height, colour};
}

int ReadBigEndian32(const std::vector<uint8_t>& data, size_t at) {
    return int(uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 |
               uint32_t(data[at + 2]) << 8 | data[at + 3]);
}

// Our own PNG data, the file's passed through or made by the encoder, must
// itself be data whose pixels can pass as stored.
DataHeader PngDataHeader(const std::vector<uint8_t>& data) {
    const PngPassThroughColour colour = PngPassThroughColourOf(data);
    if (colour == PngPassThroughColour::None) {
        Fail("a page's PNG data does not pass as stored");
    }
    const int writerColour = colour == PngPassThroughColour::Palette ? PDF_COLOUR_INDEXED
                             : colour == PngPassThroughColour::Grey  ? PDF_COLOUR_GREY
                                                                     : PDF_COLOUR_RGB;
    return {ReadBigEndian32(data, 16), ReadBigEndian32(data, 20), writerColour};
}

// The page's image as the build adds it: from the file it holds open, or from
// memory.
int AddToWriter(PreparedPage& page, const PdfImageExtras& extras) {
#ifdef DUZERE_PDF_POSIX_FILES
    if (page.heldFile) {
        return pdf_ImageFromHeldFileEx("page", page.kind, page.colour, std::move(page.heldFile),
                                       page.dataWidth, page.dataHeight, 0, 0, page.width,
                                       page.height, extras);
    }
#endif
    return pdf_ImageFromMemEx("page", page.kind, page.colour, page.data.data(),
                              static_cast<int64_t>(page.data.size()), page.dataWidth,
                              page.dataHeight, 0, 0, page.width, page.height, extras);
}

// The page goes to the writer as the build hands it over, its held file with it.
void CheckReadyPage(PreparedPage& page, const PageImageOptions& options, const ImageBitmap& header,
                    const std::string& path) {
    if (page.width < 1 || page.height < 1 || page.dataWidth < 1 || page.dataHeight < 1) {
        Fail("a ready page without a size");
    }
    // Only a JPEG that goes in as it is stored keeps its orientation, and
    // stays in its file when asked to.
    const bool passedThrough = options.jpegPassThrough && header.isJpegStorable();
    const int orientation = options.applyOrientation ? header.orientation() : 1;
    if (page.orientation != (passedThrough ? orientation : 1)) {
        Fail("a ready page's orientation is not one its data may keep");
    }
    const bool sideways = IsSideways(page.orientation);
    if ((sideways ? page.dataHeight : page.dataWidth) != page.width ||
        (sideways ? page.dataWidth : page.dataHeight) != page.height) {
        Fail("a ready page's upright size is not its data's");
    }
    const int uprightWidth = IsSideways(orientation) ? header.height() : header.width();
    const int uprightHeight = IsSideways(orientation) ? header.width() : header.height();
    const bool scaled = !passedThrough && ScalesImage(uprightWidth, options);
    if (scaled ? (page.width > uprightWidth || page.height > uprightHeight)
               : (page.width != uprightWidth || page.height != uprightHeight)) {
        Fail("a ready page's size is not the file's");
    }
    // Beyond the files that may be held open, the file's bytes are read.
    if ((page.dataInFile() && !(passedThrough && options.jpegPassThroughByFile)) ||
        page.dataInFile() == !page.data.empty()) {
        Fail("a ready page's data is not where it says");
    }
    DataHeader data;
    if (page.kind == PDF_IMAGE_JPEG) {
        std::vector<uint8_t> bytes = page.data;
        if (page.dataInFile()) {
            if (CheckJpegFile(QString::fromStdString(path)) != JpegFileCheck::Whole ||
                !LoadFileToMemory(path, bytes)) {
                Fail("a page's JPEG file is no whole JPEG");
            }
        }
        data = JpegDataHeader(bytes);
    } else if (page.kind == PDF_IMAGE_PNG) {
        data = PngDataHeader(page.data);
    } else {
        Fail("a ready page of no known kind");
    }
    if (data.width != int(page.dataWidth) || data.height != int(page.dataHeight) ||
        data.colour != page.colour) {
        Fail("a page's data is not of the size or colour the page declares");
    }
    if (!page.softMask.empty()) {
        const DataHeader mask = PngDataHeader(page.softMask);
        if (options.transparencyMode != TRANSPARENCY_KEPT || mask.colour != PDF_COLOUR_GREY ||
            mask.width != data.width || mask.height != data.height) {
            Fail("a soft mask that is not grey data of the page's size");
        }
    }
    if (page.invertedInks && page.colour != PDF_COLOUR_CMYK) {
        Fail("inverted inks on data that is not CMYK");
    }

    pdf_Reset();
    pdf_Create(PDF_ORIENTATION_PORTRAIT, "", PDF_UNIT_POINT);
    pdf_AddPage(-1, "");
    PdfImageExtras extras;
    extras.orientation = page.orientation;
    extras.invertedInks = page.invertedInks;
    if (!page.softMask.empty()) {
        extras.softMask = page.softMask.data();
        extras.softMaskLength = static_cast<int64_t>(page.softMask.size());
    }
    const int status = AddToWriter(page, extras);
    pdf_Reset();
    if (status != 0) {
        Fail("the writer refuses a ready page");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EnsureFuzzApplication("page_preparation_fuzzer");
    if (size == 0) {
        return 0;
    }
    const PageImageOptions options = OptionsOfMode(data[0]);

    const FuzzInputFile input(data + 1, size - 1);
    if (!input.written()) {
        return 0;
    }
    const std::string& path = input.path();

    ImageBitmap header;
    LoadImageFile(path, header);
    const long long pixels = static_cast<long long>(header.width()) * header.height();
    if (pixels <= kDecodedPixels || header.exceedsPixelLimit()) {
        PreparedPage page = PreparePageImage(QString::fromStdString(path), options);
        if (page.outcome == PreparedOutcome::Ready) {
            CheckReadyPage(page, options, header, path);
        } else if (!page.data.empty() || !page.softMask.empty()) {
            Fail("a page that is not ready holds data");
        } else if (page.outcome == PreparedOutcome::Missing) {
            Fail("a file that is there is missing");
        }
    }
    return 0;
}
