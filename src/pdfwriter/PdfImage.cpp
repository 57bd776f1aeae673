#include "pdfwriter/PdfWriter.h"

#include "pdfwriter/PdfDocument.h"
#include "pdfwriter/PdfError.h"
#include "pdfwriter/PdfImageEntries.h"
#include "pdfwriter/PdfMemory.h"
#include "pdfwriter/PdfNumber.h"
#include "pdfwriter/PngChunks.h"

#include <cstring>

namespace {

constexpr const char* operation = "pdf_ImageFromMem";

PdfImage* findImage(const std::string& name) {
    for (const std::unique_ptr<PdfImage>& image : ipf_Document().images) {
        if (image->name == name && !image->isSoftMask) {
            return image.get();
        }
    }
    return nullptr;
}

// How each EXIF orientation turns the image's unit square: the matrix
// [a b c d e f] that takes a point of the data to where it lies in the
// upright picture, both as unit squares with the origin at the bottom left.
struct UnitTurn {
    int a, b, c, d, e, f;
};
constexpr UnitTurn unitTurns[8] = {
    {1, 0, 0, 1, 0, 0},   // 1: upright
    {-1, 0, 0, 1, 1, 0},  // 2: mirrored left to right
    {-1, 0, 0, -1, 1, 1}, // 3: upside down
    {1, 0, 0, -1, 0, 1},  // 4: mirrored top to bottom
    {0, -1, -1, 0, 1, 1}, // 5: rows are columns, first row on the left
    {0, -1, 1, 0, 0, 1},  // 6: first row on the right (turned a quarter left)
    {0, 1, 1, 0, 0, 0},   // 7: first row on the right, first column at the bottom
    {0, 1, -1, 0, 1, 0},  // 8: first row on the left (turned a quarter right)
};

// The matrix maps the image's unit square onto its rectangle; the file's
// origin is the bottom-left corner of the page, ours the top-left.
std::string placementOperators(const PdfImage& image, float x, float y, float width, float height) {
    const PdfDocument& doc = ipf_Document();
    const float k = doc.scale;
    const float pageHeight = doc.currentPage->height;
    if (image.orientation != 1) {
        const UnitTurn& t = unitTurns[image.orientation - 1];
        const float w = width * k;
        const float h = height * k;
        const float left = x * k;
        const float bottom = (pageHeight / k - (y + height)) * k;
        std::string ops = "q ";
        for (const float value :
             {t.a * w, t.b * h, t.c * w, t.d * h, left + t.e * w, bottom + t.f * h}) {
            ops += ipf_TwoDecimals(value);
            ops += ' ';
        }
        ops += "cm /I";
        ops += std::to_string(image.imageIndex);
        ops += " Do Q";
        return ops;
    }
    std::string ops = "q ";
    ops += ipf_TwoDecimals(width * k);
    ops += " 0 0 ";
    ops += ipf_TwoDecimals(height * k);
    ops += ' ';
    ops += ipf_TwoDecimals(x * k);
    ops += ' ';
    ops += ipf_TwoDecimals((pageHeight / k - (y + height)) * k);
    ops += " cm /I";
    ops += std::to_string(image.imageIndex);
    ops += " Do Q";
    return ops;
}

// Takes the pixel stream (and palette) of PNG data into the new record.
int takePngData(PdfImage& image, const uint8_t* data, int64_t dataLength) {
    int64_t total = 0;
    if (!ipf_CheckPngHeader(data, dataLength, image.colour) ||
        ipf_CalcRawDataSizePNG(data, dataLength, total) != 0) {
        return ipf_SetError(PDF_ERROR_PNG, operation, PDF_SITE_IMAGE_PNG_WALK);
    }
    image.data = ipf_CopyPngImageData(data, dataLength, total);
    if (!image.data.bytes) {
        return ipf_SetError(PDF_ERROR_OUT_OF_MEMORY, operation, PDF_SITE_IMAGE_PNG_DATA);
    }
    if (image.colour != PDF_COLOUR_INDEXED) {
        return 0;
    }
    if (!ipf_TryAllocate([&] { image.palette = std::make_unique<PdfPalette>(); })) {
        return ipf_SetError(PDF_ERROR_OUT_OF_MEMORY, operation, PDF_SITE_IMAGE_PALETTE_RECORD);
    }
    PdfPalette& palette = *image.palette;
    palette.data = ipf_CopyPngPalette(data, dataLength);
    if (!palette.data.bytes) {
        return ipf_SetError(PDF_ERROR_OUT_OF_MEMORY, operation, PDF_SITE_IMAGE_PALETTE_DATA);
    }
    palette.number = ipf_NextObjectNumber();
    palette.highestIndex = palette.data.size / 3 - 1;
    return 0;
}

uint32_t readBigEndian32(const uint8_t* bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
           uint32_t{bytes[3]};
}

// Takes the soft mask's pixel stream into a record of its own, right after
// its image in the list. The mask keeps its own pixel size, which a reader
// stretches over the image.
int takeSoftMask(PdfImage& image, const uint8_t* data, int64_t dataLength) {
    PdfDocument& doc = ipf_Document();
    int64_t total = 0;
    if (!ipf_CheckPngHeader(data, dataLength, PDF_COLOUR_GREY) ||
        ipf_CalcRawDataSizePNG(data, dataLength, total) != 0) {
        return ipf_SetError(PDF_ERROR_PNG, operation, PDF_SITE_IMAGE_SOFT_MASK);
    }
    PdfImage* mask = nullptr;
    if (!ipf_TryAllocate([&] {
            doc.images.push_back(std::make_unique<PdfImage>());
            mask = doc.images.back().get();
        })) {
        return ipf_SetError(PDF_ERROR_OUT_OF_MEMORY, operation, PDF_SITE_IMAGE_SOFT_MASK_MEMORY);
    }
    mask->isSoftMask = true;
    mask->number = ipf_NextObjectNumber();
    mask->kind = PDF_IMAGE_PNG;
    mask->colour = PDF_COLOUR_GREY;
    // The header's width and height (bytes 16 to 23), in pixels as the file
    // gives them.
    mask->pixelWidth = static_cast<float>(readBigEndian32(data + 16));
    mask->pixelHeight = static_cast<float>(readBigEndian32(data + 20));
    mask->data = ipf_CopyPngImageData(data, dataLength, total);
    if (!mask->data.bytes) {
        return ipf_SetError(PDF_ERROR_OUT_OF_MEMORY, operation, PDF_SITE_IMAGE_SOFT_MASK_MEMORY);
    }
    mask->dataLength = mask->data.size;
    mask->complete = true;
    image.softMaskNumber = mask->number;
    return 0;
}

// The checks of the arguments; nothing has changed when one fails. The
// extended call also takes grey and CMYK JPEG data and an orientation.
int checkArguments(int kind, int colour, const PdfImageExtras* extras) {
    if (kind != PDF_IMAGE_JPEG && kind != PDF_IMAGE_PNG) {
        return ipf_SetError(PDF_ERROR_INVALID_PARAMETERS, operation, PDF_SITE_IMAGE_KIND);
    }
    const bool cmyk = extras != nullptr && colour == PDF_COLOUR_CMYK;
    if (colour != PDF_COLOUR_RGB && colour != PDF_COLOUR_INDEXED && colour != PDF_COLOUR_GREY &&
        !cmyk) {
        return ipf_SetError(PDF_ERROR_INVALID_PARAMETERS, operation, PDF_SITE_IMAGE_COLOUR);
    }
    if (kind == PDF_IMAGE_JPEG && colour != PDF_COLOUR_RGB &&
        (extras == nullptr || colour == PDF_COLOUR_INDEXED)) {
        return ipf_SetError(PDF_ERROR_INVALID_PARAMETERS, operation, PDF_SITE_IMAGE_JPEG_COLOUR);
    }
    if (kind == PDF_IMAGE_PNG && cmyk) {
        return ipf_SetError(PDF_ERROR_INVALID_PARAMETERS, operation, PDF_SITE_IMAGE_PNG_CMYK);
    }
    if (extras != nullptr && (extras->orientation < 1 || extras->orientation > 8)) {
        return ipf_SetError(PDF_ERROR_INVALID_PARAMETERS, operation, PDF_SITE_IMAGE_ORIENTATION);
    }
    return 0;
}

int addImage(const std::string& name, int kind, int colour, const uint8_t* data, int64_t dataLength,
             float pixelWidth, float pixelHeight, float x, float y, float width, float height,
             const PdfImageExtras* extras) {
    PdfDocument& doc = ipf_Document();
    if (int code = checkArguments(kind, colour, extras); code != 0) {
        return code;
    }
    // Without a page there is nowhere to draw; nothing is stored.
    if (doc.currentPage == nullptr || doc.currentPage->content == nullptr) {
        return ipf_SetError(PDF_ERROR_INVALID_PARAMETERS, operation, PDF_SITE_IMAGE_NO_PAGE);
    }
    if (data == nullptr || dataLength < 0) {
        dataLength = 0;
    }

    PdfImage* image = findImage(name);
    if (image == nullptr) {
        if (!ipf_TryAllocate([&] {
                auto record = std::make_unique<PdfImage>();
                record->name = name;
                doc.images.push_back(std::move(record));
                image = doc.images.back().get();
            })) {
            return ipf_SetError(PDF_ERROR_OUT_OF_MEMORY, operation, PDF_SITE_IMAGE_RECORD);
        }
        image->number = ipf_NextObjectNumber();
        image->pixelWidth = pixelWidth * doc.scale;
        image->pixelHeight = pixelHeight * doc.scale;
        image->kind = kind;
        image->colour = colour;
        image->imageIndex = ipf_NextImageIndex();
        if (extras != nullptr) {
            image->orientation = extras->orientation;
            image->invertedInks =
                kind == PDF_IMAGE_JPEG && colour == PDF_COLOUR_CMYK && extras->invertedInks;
        }

        if (kind == PDF_IMAGE_JPEG) {
            image->data = ipf_AllocateBlock(dataLength);
            if (!image->data.bytes) {
                return ipf_SetError(PDF_ERROR_OUT_OF_MEMORY, operation, PDF_SITE_IMAGE_JPEG_DATA);
            }
            std::memcpy(image->data.bytes.get(), data, static_cast<size_t>(dataLength));
        } else if (int code = takePngData(*image, data, dataLength); code != 0) {
            return code;
        }
        image->dataLength = image->data.size;
        if (extras != nullptr && extras->softMask != nullptr) {
            if (int code = takeSoftMask(*image, extras->softMask, extras->softMaskLength);
                code != 0) {
                return code;
            }
        }
        image->complete = true;
    }

    try {
        doc.currentPage->content->imageOperators = placementOperators(*image, x, y, width, height);
    } catch (const std::bad_alloc&) {
        return ipf_SetError(PDF_ERROR_OUT_OF_MEMORY, operation, PDF_SITE_IMAGE_RECORD);
    }
    return 0;
}

} // namespace

int pdf_ImageFromMem(const std::string& name, int kind, int colour, const uint8_t* data,
                     int64_t dataLength, float pixelWidth, float pixelHeight, float x, float y,
                     float width, float height) {
    return addImage(name, kind, colour, data, dataLength, pixelWidth, pixelHeight, x, y, width,
                    height, nullptr);
}

int pdf_ImageFromMemEx(const std::string& name, int kind, int colour, const uint8_t* data,
                       int64_t dataLength, float pixelWidth, float pixelHeight, float x, float y,
                       float width, float height, const PdfImageExtras& extras) {
    return addImage(name, kind, colour, data, dataLength, pixelWidth, pixelHeight, x, y, width,
                    height, &extras);
}

std::string ipf_JpegImageEntries(const PdfImage& image) {
    std::string text;
    if (image.colour == PDF_COLOUR_GREY) {
        text = "/ColorSpace /DeviceGray\n/BitsPerComponent 8\n";
    } else if (image.colour == PDF_COLOUR_CMYK) {
        text = "/ColorSpace /DeviceCMYK\n/BitsPerComponent 8\n";
        if (image.invertedInks) {
            text += "/Decode [1 0 1 0 1 0 1 0]\n";
        }
    } else {
        text = "/ColorSpace /DeviceRGB\n/BitsPerComponent 8\n";
    }
    return text + "/Filter /DCTDecode\n";
}

std::string ipf_SoftMaskEntry(const PdfImage& image) {
    return image.softMaskNumber != 0 ? "/SMask " + std::to_string(image.softMaskNumber) + " 0 R\n"
                                     : std::string();
}
