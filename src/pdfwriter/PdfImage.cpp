#include "pdfwriter/PdfWriter.h"

#include "pdfwriter/PdfDocument.h"
#include "pdfwriter/PdfError.h"
#include "pdfwriter/PdfMemory.h"
#include "pdfwriter/PdfNumber.h"
#include "pdfwriter/PngChunks.h"

#include <cstring>

namespace {

constexpr const char* operation = "pdf_ImageFromMem";

PdfImage* findImage(const std::string& name) {
    for (const std::unique_ptr<PdfImage>& image : ipf_Document().images) {
        if (image->name == name) {
            return image.get();
        }
    }
    return nullptr;
}

// The matrix maps the image's unit square onto its rectangle; the file's
// origin is the bottom-left corner of the page, ours the top-left.
std::string placementOperators(const PdfImage& image, float x, float y, float width, float height) {
    const PdfDocument& doc = ipf_Document();
    const float k = doc.scale;
    const float pageHeight = doc.currentPage->height;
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

} // namespace

int pdf_ImageFromMem(const std::string& name, int kind, int colour, const uint8_t* data,
                     int64_t dataLength, float pixelWidth, float pixelHeight, float x, float y,
                     float width, float height) {
    PdfDocument& doc = ipf_Document();
    if (kind != PDF_IMAGE_JPEG && kind != PDF_IMAGE_PNG) {
        return ipf_SetError(PDF_ERROR_INVALID_PARAMETERS, operation, PDF_SITE_IMAGE_KIND);
    }
    if (colour != PDF_COLOUR_RGB && colour != PDF_COLOUR_INDEXED && colour != PDF_COLOUR_GREY) {
        return ipf_SetError(PDF_ERROR_INVALID_PARAMETERS, operation, PDF_SITE_IMAGE_COLOUR);
    }
    if (kind == PDF_IMAGE_JPEG && colour != PDF_COLOUR_RGB) {
        return ipf_SetError(PDF_ERROR_INVALID_PARAMETERS, operation, PDF_SITE_IMAGE_JPEG_COLOUR);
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
        image->complete = true;
    }

    try {
        doc.currentPage->content->imageOperators = placementOperators(*image, x, y, width, height);
    } catch (const std::bad_alloc&) {
        return ipf_SetError(PDF_ERROR_OUT_OF_MEMORY, operation, PDF_SITE_IMAGE_RECORD);
    }
    return 0;
}
