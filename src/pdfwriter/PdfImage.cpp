#include "pdfwriter/PdfWriter.h"

#include "pdfwriter/PdfDocument.h"
#include "pdfwriter/PdfError.h"
#include "pdfwriter/PdfFiles.h"
#include "pdfwriter/PdfMemory.h"
#include "pdfwriter/PdfNumber.h"
#include "pdfwriter/PngChunks.h"

#include <algorithm>
#include <cstring>

#ifdef DUZERE_PDF_POSIX_FILES
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <filesystem>
#include <fstream>
#endif

namespace {

constexpr const char* kOperationFromMem = "pdf_ImageFromMem";
constexpr const char* kOperationFromFile = "pdf_ImageFromFile";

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

// Puts count bytes into the spool as the block's data: 0, 1 when the
// allocation hook refuses (as it would the block in memory) or there is no
// data, or 4 when the spool did not take them.
int spoolBytes(PdfDataBlock& block, const uint8_t* bytes, int64_t count) {
    PdfSpool& spool = *ipf_Document().spool;
    if (count <= 0 || !ipf_AllocationPermitted()) {
        return PDF_ERROR_OUT_OF_MEMORY;
    }
    const int64_t offset = spool.size();
    if (!spool.append(bytes, count)) {
        return PDF_ERROR_FILE_IO;
    }
    block.spoolOffset = offset;
    block.size = count;
    return 0;
}

int takeJpegData(PdfImage& image, const uint8_t* data, int64_t dataLength) {
    if (ipf_Document().spool) {
        if (int code = spoolBytes(image.data, data, dataLength); code != 0) {
            return ipf_SetError(code, kOperationFromMem, PDF_SITE_IMAGE_JPEG_DATA);
        }
        return 0;
    }
    image.data = ipf_AllocateBlock(dataLength);
    if (!image.data.bytes) {
        return ipf_SetError(PDF_ERROR_OUT_OF_MEMORY, kOperationFromMem, PDF_SITE_IMAGE_JPEG_DATA);
    }
    std::memcpy(image.data.bytes.get(), data, static_cast<size_t>(dataLength));
    return 0;
}

// Takes the pixel stream (and palette) of PNG data into the new record.
int takePngData(PdfImage& image, const uint8_t* data, int64_t dataLength) {
    constexpr const char* operation = kOperationFromMem;
    int64_t total = 0;
    if (!ipf_CheckPngHeader(data, dataLength, image.colour) ||
        ipf_CalcRawDataSizePNG(data, dataLength, total) != 0) {
        return ipf_SetError(PDF_ERROR_PNG, operation, PDF_SITE_IMAGE_PNG_WALK);
    }
    image.data = ipf_CopyPngImageData(data, dataLength, total);
    if (!image.data.bytes) {
        return ipf_SetError(PDF_ERROR_OUT_OF_MEMORY, operation, PDF_SITE_IMAGE_PNG_DATA);
    }
    if (PdfSpool* spool = ipf_Document().spool.get()) {
        // The pixel stream is gathered in memory for one image at a time.
        const int64_t offset = spool->size();
        const bool spooled = spool->append(image.data.bytes.get(), image.data.size);
        const int64_t size = image.data.size;
        image.data.release();
        if (!spooled) {
            return ipf_SetError(PDF_ERROR_FILE_IO, operation, PDF_SITE_IMAGE_PNG_DATA);
        }
        image.data.spoolOffset = offset;
        image.data.size = size;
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

#ifdef DUZERE_PDF_POSIX_FILES

// The JPEG data from the file at path: copied into the spool, or read into a
// block of memory.
int takeJpegFile(PdfImage& image, const std::string& path, int64_t offset, int64_t length) {
    constexpr const char* operation = kOperationFromFile;
    constexpr int64_t site = PDF_SITE_IMAGE_JPEG_DATA;
    const int source = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        return ipf_SetError(PDF_ERROR_FILE_IO, operation, site);
    }
    struct stat status {};
    if (::fstat(source, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(source);
        return ipf_SetError(PDF_ERROR_FILE_IO, operation, site);
    }
    if (length < 0) {
        length = std::max<int64_t>(static_cast<int64_t>(status.st_size) - offset, 0);
    }
    int code = 0;
    if (PdfSpool* spool = ipf_Document().spool.get()) {
        const int64_t spoolOffset = spool->size();
        if (length <= 0 || !ipf_AllocationPermitted()) {
            code = PDF_ERROR_OUT_OF_MEMORY;
        } else if (!spool->appendFrom(source, offset, length)) {
            code = PDF_ERROR_FILE_IO;
        } else {
            image.data.spoolOffset = spoolOffset;
            image.data.size = length;
        }
    } else {
        image.data = ipf_AllocateBlock(length);
        if (!image.data.bytes) {
            code = PDF_ERROR_OUT_OF_MEMORY;
        } else {
            int64_t done = 0;
            while (done < length) {
                const ssize_t got =
                    ::pread(source, image.data.bytes.get() + done,
                            static_cast<size_t>(length - done), static_cast<off_t>(offset + done));
                if (got < 0 && errno == EINTR) {
                    continue;
                }
                if (got <= 0) {
                    break;
                }
                done += got;
            }
            if (done != length) {
                image.data.release();
                code = PDF_ERROR_FILE_IO;
            }
        }
    }
    ::close(source);
    return code == 0 ? 0 : ipf_SetError(code, operation, site);
}

#else

int takeJpegFile(PdfImage& image, const std::string& path, int64_t offset, int64_t length) {
    constexpr const char* operation = kOperationFromFile;
    constexpr int64_t site = PDF_SITE_IMAGE_JPEG_DATA;
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (!in) {
        return ipf_SetError(PDF_ERROR_FILE_IO, operation, site);
    }
    if (length < 0) {
        in.seekg(0, std::ios::end);
        length = std::max<int64_t>(static_cast<int64_t>(in.tellg()) - offset, 0);
    }
    image.data = ipf_AllocateBlock(length);
    if (!image.data.bytes) {
        return ipf_SetError(PDF_ERROR_OUT_OF_MEMORY, operation, site);
    }
    in.seekg(offset);
    in.read(reinterpret_cast<char*>(image.data.bytes.get()), static_cast<std::streamsize>(length));
    if (!in) {
        image.data.release();
        return ipf_SetError(PDF_ERROR_FILE_IO, operation, site);
    }
    return 0;
}

#endif

// The checks both forms make before anything changes: 0 or the code.
int checkArguments(const char* operation, int kind, int colour) {
    const PdfDocument& doc = ipf_Document();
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
    return 0;
}

// Appends a record for an image seen for the first time; none when memory is
// short (the error is recorded).
PdfImage* addImageRecord(const char* operation, const std::string& name, int kind, int colour,
                         float pixelWidth, float pixelHeight) {
    PdfDocument& doc = ipf_Document();
    PdfImage* image = nullptr;
    if (!ipf_TryAllocate([&] {
            auto record = std::make_unique<PdfImage>();
            record->name = name;
            doc.images.push_back(std::move(record));
            image = doc.images.back().get();
        })) {
        ipf_SetError(PDF_ERROR_OUT_OF_MEMORY, operation, PDF_SITE_IMAGE_RECORD);
        return nullptr;
    }
    image->number = ipf_NextObjectNumber();
    image->pixelWidth = pixelWidth * doc.scale;
    image->pixelHeight = pixelHeight * doc.scale;
    image->kind = kind;
    image->colour = colour;
    image->imageIndex = ipf_NextImageIndex();
    return image;
}

int placeImage(const char* operation, const PdfImage& image, float x, float y, float width,
               float height) {
    try {
        ipf_Document().currentPage->content->imageOperators =
            placementOperators(image, x, y, width, height);
    } catch (const std::bad_alloc&) {
        return ipf_SetError(PDF_ERROR_OUT_OF_MEMORY, operation, PDF_SITE_IMAGE_RECORD);
    }
    return 0;
}

} // namespace

int pdf_ImageFromMem(const std::string& name, int kind, int colour, const uint8_t* data,
                     int64_t dataLength, float pixelWidth, float pixelHeight, float x, float y,
                     float width, float height) {
    constexpr const char* operation = kOperationFromMem;
    if (int code = checkArguments(operation, kind, colour); code != 0) {
        return code;
    }
    if (data == nullptr || dataLength < 0) {
        dataLength = 0;
    }
    PdfImage* image = findImage(name);
    if (image == nullptr) {
        image = addImageRecord(operation, name, kind, colour, pixelWidth, pixelHeight);
        if (image == nullptr) {
            return PDF_ERROR_OUT_OF_MEMORY;
        }
        const int code = kind == PDF_IMAGE_JPEG ? takeJpegData(*image, data, dataLength)
                                                : takePngData(*image, data, dataLength);
        if (code != 0) {
            return code;
        }
        image->dataLength = image->data.size;
        image->complete = true;
    }
    return placeImage(operation, *image, x, y, width, height);
}

int pdf_ImageFromFile(const std::string& name, int kind, int colour, const std::string& path,
                      int64_t offset, int64_t length, float pixelWidth, float pixelHeight, float x,
                      float y, float width, float height) {
    constexpr const char* operation = kOperationFromFile;
    // Only JPEG data goes into the file unread; PNG data is walked in memory.
    if (kind != PDF_IMAGE_JPEG) {
        return ipf_SetError(PDF_ERROR_INVALID_PARAMETERS, operation, PDF_SITE_IMAGE_KIND);
    }
    if (int code = checkArguments(operation, kind, colour); code != 0) {
        return code;
    }
    PdfImage* image = findImage(name);
    if (image == nullptr) {
        image = addImageRecord(operation, name, kind, colour, pixelWidth, pixelHeight);
        if (image == nullptr) {
            return PDF_ERROR_OUT_OF_MEMORY;
        }
        if (int code = takeJpegFile(*image, path, std::max<int64_t>(offset, 0), length);
            code != 0) {
            return code;
        }
        image->dataLength = image->data.size;
        image->complete = true;
    }
    return placeImage(operation, *image, x, y, width, height);
}
