#include "pdfwriter/PdfWriter.h"

#include "pdfwriter/ImageFileStructure.h"
#include "pdfwriter/PdfDocument.h"
#include "pdfwriter/PdfError.h"
#include "pdfwriter/PdfFiles.h"
#include "pdfwriter/PdfImageEntries.h"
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

PdfImage* FindImage(const std::string& name) {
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
constexpr UnitTurn kUnitTurns[8] = {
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
std::string PlacementOperators(const PdfImage& image, float x, float y, float width, float height) {
    const PdfDocument& doc = ipf_Document();
    const float k = doc.scale;
    const float pageHeight = doc.currentPage->height;
    if (image.orientation != 1) {
        const UnitTurn& t = kUnitTurns[image.orientation - 1];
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

// Puts count bytes into the spool as the block's data: 0, 1 when the
// allocation hook refuses (as it would the block in memory) or there is no
// data, or 4 when the spool did not take them.
int SpoolBytes(PdfDataBlock& block, const uint8_t* bytes, int64_t count) {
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

int TakeJpegData(PdfImage& image, const uint8_t* data, int64_t dataLength) {
    if (ipf_Document().spool) {
        if (int code = SpoolBytes(image.data, data, dataLength); code != 0) {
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

// Moves a block gathered in memory into the spool, when the document has one:
// 0, or 4 when the spool did not take it (the block is released).
int MoveToSpool(PdfDataBlock& block) {
    PdfSpool* spool = ipf_Document().spool.get();
    if (spool == nullptr) {
        return 0;
    }
    const int64_t offset = spool->size();
    const bool spooled = spool->append(block.bytes.get(), block.size);
    const int64_t size = block.size;
    block.release();
    if (!spooled) {
        return PDF_ERROR_FILE_IO;
    }
    block.spoolOffset = offset;
    block.size = size;
    return 0;
}

// Takes the pixel stream (and palette) of PNG data into the new record.
int TakePngData(PdfImage& image, const uint8_t* data, int64_t dataLength) {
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
    // The pixel stream is gathered in memory for one image at a time.
    if (int code = MoveToSpool(image.data); code != 0) {
        return ipf_SetError(code, operation, PDF_SITE_IMAGE_PNG_DATA);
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

// The JPEG data from the file at path: held open for the save, or, beyond the
// files that may be held, copied into the spool or read into a block of
// memory.
int TakeJpegFile(PdfImage& image, const std::string& path, int64_t offset, int64_t length) {
    constexpr const char* operation = kOperationFromFile;
    constexpr int64_t site = PDF_SITE_IMAGE_JPEG_DATA;
    // Without O_NONBLOCK, opening a FIFO put at the path waits for a writer.
    int source = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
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
    if (PdfHeldFile::MayHoldAnother()) {
        if (length <= 0 || !ipf_AllocationPermitted()) {
            code = PDF_ERROR_OUT_OF_MEMORY;
        } else if (offset > static_cast<int64_t>(status.st_size) - length) {
            code = PDF_ERROR_FILE_IO;
        } else {
            std::unique_ptr<PdfHeldFile> held = PdfHeldFile::Take(source, path);
            source = -1;
            if (!held) {
                code = PDF_ERROR_FILE_IO;
            } else {
                image.data.heldFile = std::move(held);
                image.data.heldOffset = offset;
                image.data.size = length;
            }
        }
    } else if (PdfSpool* spool = ipf_Document().spool.get()) {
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
    if (source >= 0) {
        ::close(source);
    }
    return code == 0 ? 0 : ipf_SetError(code, operation, site);
}

// The JPEG data of a file its caller opened and checked: held for the save
// as it was checked. A file that may not be held (one more would leave too
// few descriptors) was read by the caller instead.
int TakeHeldJpegFile(PdfImage& image, std::unique_ptr<PdfHeldFile> file) {
    constexpr const char* operation = kOperationFromFile;
    constexpr int64_t site = PDF_SITE_IMAGE_JPEG_DATA;
    if (!file || file->size() <= 0 || !ipf_AllocationPermitted()) {
        return ipf_SetError(PDF_ERROR_OUT_OF_MEMORY, operation, site);
    }
    image.data.size = file->size();
    image.data.heldOffset = 0;
    image.data.heldFile = std::move(file);
    return 0;
}

#else

int TakeJpegFile(PdfImage& image, const std::string& path, int64_t offset, int64_t length) {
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

// Takes the soft mask's pixel stream into a record of its own, right after
// its image in the list. The mask keeps its own pixel size, which a reader
// stretches over the image.
int TakeSoftMask(const char* operation, PdfImage& image, const uint8_t* data, int64_t dataLength) {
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
    mask->pixelWidth = static_cast<float>(imagefile::ReadBigEndian32(data + 16));
    mask->pixelHeight = static_cast<float>(imagefile::ReadBigEndian32(data + 20));
    mask->data = ipf_CopyPngImageData(data, dataLength, total);
    if (!mask->data.bytes) {
        return ipf_SetError(PDF_ERROR_OUT_OF_MEMORY, operation, PDF_SITE_IMAGE_SOFT_MASK_MEMORY);
    }
    if (int code = MoveToSpool(mask->data); code != 0) {
        return ipf_SetError(code, operation, PDF_SITE_IMAGE_SOFT_MASK_MEMORY);
    }
    mask->dataLength = mask->data.size;
    mask->complete = true;
    image.softMaskNumber = mask->number;
    return 0;
}

// The checks both forms make before anything changes: 0 or the code. The
// extended calls (extras given) also take grey and CMYK JPEG data and an
// orientation.
int CheckArguments(const char* operation, int kind, int colour, const PdfImageExtras* extras) {
    const PdfDocument& doc = ipf_Document();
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
    // Without a page there is nowhere to draw; nothing is stored.
    if (doc.currentPage == nullptr || doc.currentPage->content == nullptr) {
        return ipf_SetError(PDF_ERROR_INVALID_PARAMETERS, operation, PDF_SITE_IMAGE_NO_PAGE);
    }
    return 0;
}

// Appends a record for an image seen for the first time; none when memory is
// short (the error is recorded).
PdfImage* AddImageRecord(const char* operation, const std::string& name, int kind, int colour,
                         float pixelWidth, float pixelHeight, const PdfImageExtras* extras) {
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
    if (extras != nullptr) {
        image->orientation = extras->orientation;
        image->invertedInks =
            kind == PDF_IMAGE_JPEG && colour == PDF_COLOUR_CMYK && extras->invertedInks;
        image->rgbComponents =
            kind == PDF_IMAGE_JPEG && colour == PDF_COLOUR_RGB && extras->rgbComponents;
    }
    return image;
}

// The components of a colour space based on a profile, for the image's colour.
int ProfileComponents(int colour) {
    switch (colour) {
    case PDF_COLOUR_GREY:
        return 1;
    case PDF_COLOUR_CMYK:
        return 4;
    default:
        return 3;
    }
}

// Bases the image's colour space on the profile: the document's copy of the
// same bytes for the same components, or a new one. Profiles are copied into
// memory, not spooled, as each later one is compared with them.
int TakeColourProfile(const char* operation, PdfImage& image, const uint8_t* bytes,
                      int64_t length) {
    PdfDocument& doc = ipf_Document();
    const int components = ProfileComponents(image.colour);
    for (const std::unique_ptr<PdfColourProfile>& profile : doc.colourProfiles) {
        if (profile->components == components && profile->data.size == length &&
            std::memcmp(profile->data.bytes.get(), bytes, static_cast<size_t>(length)) == 0) {
            image.colourProfileNumber = profile->number;
            return 0;
        }
    }
    PdfColourProfile* profile = nullptr;
    if (!ipf_TryAllocate([&] {
            doc.colourProfiles.push_back(std::make_unique<PdfColourProfile>());
            profile = doc.colourProfiles.back().get();
        })) {
        return ipf_SetError(PDF_ERROR_OUT_OF_MEMORY, operation, PDF_SITE_IMAGE_COLOUR_PROFILE);
    }
    profile->data = ipf_AllocateBlock(length);
    if (!profile->data.bytes) {
        doc.colourProfiles.pop_back();
        return ipf_SetError(PDF_ERROR_OUT_OF_MEMORY, operation, PDF_SITE_IMAGE_COLOUR_PROFILE);
    }
    std::memcpy(profile->data.bytes.get(), bytes, static_cast<size_t>(length));
    profile->components = components;
    profile->number = ipf_NextObjectNumber();
    image.colourProfileNumber = profile->number;
    return 0;
}

// The record is complete once its data, and the soft mask and colour profile
// the extras bring, are taken.
int CompleteImage(const char* operation, PdfImage& image, const PdfImageExtras* extras) {
    image.dataLength = image.data.size;
    if (extras != nullptr && extras->softMask != nullptr) {
        if (int code = TakeSoftMask(operation, image, extras->softMask, extras->softMaskLength);
            code != 0) {
            return code;
        }
    }
    if (extras != nullptr && extras->colourProfile != nullptr && extras->colourProfileLength > 0) {
        if (int code = TakeColourProfile(operation, image, extras->colourProfile,
                                         extras->colourProfileLength);
            code != 0) {
            return code;
        }
    }
    image.complete = true;
    return 0;
}

int PlaceImage(const char* operation, const PdfImage& image, float x, float y, float width,
               float height) {
    try {
        ipf_Document().currentPage->content->imageOperators =
            PlacementOperators(image, x, y, width, height);
    } catch (const std::bad_alloc&) {
        return ipf_SetError(PDF_ERROR_OUT_OF_MEMORY, operation, PDF_SITE_IMAGE_RECORD);
    }
    return 0;
}

} // namespace

namespace {

int ImageFromMem(const std::string& name, int kind, int colour, const uint8_t* data,
                 int64_t dataLength, float pixelWidth, float pixelHeight, float x, float y,
                 float width, float height, const PdfImageExtras* extras) {
    constexpr const char* operation = kOperationFromMem;
    if (int code = CheckArguments(operation, kind, colour, extras); code != 0) {
        return code;
    }
    if (data == nullptr || dataLength < 0) {
        dataLength = 0;
    }
    PdfImage* image = FindImage(name);
    if (image == nullptr) {
        image = AddImageRecord(operation, name, kind, colour, pixelWidth, pixelHeight, extras);
        if (image == nullptr) {
            return PDF_ERROR_OUT_OF_MEMORY;
        }
        const int code = kind == PDF_IMAGE_JPEG ? TakeJpegData(*image, data, dataLength)
                                                : TakePngData(*image, data, dataLength);
        if (code != 0) {
            return code;
        }
        if (int code = CompleteImage(operation, *image, extras); code != 0) {
            return code;
        }
    }
    return PlaceImage(operation, *image, x, y, width, height);
}

int ImageFromFile(const std::string& name, int kind, int colour, const std::string& path,
                  int64_t offset, int64_t length, float pixelWidth, float pixelHeight, float x,
                  float y, float width, float height, const PdfImageExtras* extras) {
    constexpr const char* operation = kOperationFromFile;
    // Only JPEG data goes into the file unread; PNG data is walked in memory.
    if (kind != PDF_IMAGE_JPEG) {
        return ipf_SetError(PDF_ERROR_INVALID_PARAMETERS, operation, PDF_SITE_IMAGE_KIND);
    }
    if (int code = CheckArguments(operation, kind, colour, extras); code != 0) {
        return code;
    }
    PdfImage* image = FindImage(name);
    if (image == nullptr) {
        image = AddImageRecord(operation, name, kind, colour, pixelWidth, pixelHeight, extras);
        if (image == nullptr) {
            return PDF_ERROR_OUT_OF_MEMORY;
        }
        if (int code = TakeJpegFile(*image, path, std::max<int64_t>(offset, 0), length);
            code != 0) {
            return code;
        }
        if (int code = CompleteImage(operation, *image, extras); code != 0) {
            return code;
        }
    }
    return PlaceImage(operation, *image, x, y, width, height);
}

#ifdef DUZERE_PDF_POSIX_FILES

int ImageFromHeldFile(const std::string& name, int kind, int colour,
                      std::unique_ptr<PdfHeldFile> file, float pixelWidth, float pixelHeight,
                      float x, float y, float width, float height, const PdfImageExtras& extras) {
    constexpr const char* operation = kOperationFromFile;
    if (kind != PDF_IMAGE_JPEG) {
        return ipf_SetError(PDF_ERROR_INVALID_PARAMETERS, operation, PDF_SITE_IMAGE_KIND);
    }
    if (int code = CheckArguments(operation, kind, colour, &extras); code != 0) {
        return code;
    }
    PdfImage* image = FindImage(name);
    if (image == nullptr) {
        image = AddImageRecord(operation, name, kind, colour, pixelWidth, pixelHeight, &extras);
        if (image == nullptr) {
            return PDF_ERROR_OUT_OF_MEMORY;
        }
        if (int code = TakeHeldJpegFile(*image, std::move(file)); code != 0) {
            return code;
        }
        if (int code = CompleteImage(operation, *image, &extras); code != 0) {
            return code;
        }
    }
    return PlaceImage(operation, *image, x, y, width, height);
}

#endif

} // namespace

int pdf_ImageFromMem(const std::string& name, int kind, int colour, const uint8_t* data,
                     int64_t dataLength, float pixelWidth, float pixelHeight, float x, float y,
                     float width, float height) {
    return ImageFromMem(name, kind, colour, data, dataLength, pixelWidth, pixelHeight, x, y, width,
                        height, nullptr);
}

int pdf_ImageFromMemEx(const std::string& name, int kind, int colour, const uint8_t* data,
                       int64_t dataLength, float pixelWidth, float pixelHeight, float x, float y,
                       float width, float height, const PdfImageExtras& extras) {
    return ImageFromMem(name, kind, colour, data, dataLength, pixelWidth, pixelHeight, x, y, width,
                        height, &extras);
}

int pdf_ImageFromFile(const std::string& name, int kind, int colour, const std::string& path,
                      int64_t offset, int64_t length, float pixelWidth, float pixelHeight, float x,
                      float y, float width, float height) {
    return ImageFromFile(name, kind, colour, path, offset, length, pixelWidth, pixelHeight, x, y,
                         width, height, nullptr);
}

int pdf_ImageFromFileEx(const std::string& name, int kind, int colour, const std::string& path,
                        int64_t offset, int64_t length, float pixelWidth, float pixelHeight,
                        float x, float y, float width, float height, const PdfImageExtras& extras) {
    return ImageFromFile(name, kind, colour, path, offset, length, pixelWidth, pixelHeight, x, y,
                         width, height, &extras);
}

#ifdef DUZERE_PDF_POSIX_FILES

int pdf_ImageFromHeldFileEx(const std::string& name, int kind, int colour,
                            std::unique_ptr<PdfHeldFile> file, float pixelWidth, float pixelHeight,
                            float x, float y, float width, float height,
                            const PdfImageExtras& extras) {
    return ImageFromHeldFile(name, kind, colour, std::move(file), pixelWidth, pixelHeight, x, y,
                             width, height, extras);
}

#endif

std::string ipf_ColourSpace(const PdfImage& image, const char* deviceSpace) {
    if (image.colourProfileNumber == 0) {
        return deviceSpace;
    }
    return "[/ICCBased " + std::to_string(image.colourProfileNumber) + " 0 R]";
}

std::string ipf_JpegImageEntries(const PdfImage& image) {
    std::string text;
    if (image.colour == PDF_COLOUR_GREY) {
        text = "/ColorSpace " + ipf_ColourSpace(image, "/DeviceGray") + "\n/BitsPerComponent 8\n";
    } else if (image.colour == PDF_COLOUR_CMYK) {
        text = "/ColorSpace " + ipf_ColourSpace(image, "/DeviceCMYK") + "\n/BitsPerComponent 8\n";
        // The decode array maps the stored samples to the components of the
        // colour space, whatever that space is based on.
        if (image.invertedInks) {
            text += "/Decode [1 0 1 0 1 0 1 0]\n";
        }
    } else {
        text = "/ColorSpace " + ipf_ColourSpace(image, "/DeviceRGB") + "\n/BitsPerComponent 8\n";
    }
    text += "/Filter /DCTDecode\n";
    // Without it, readers take three components without Adobe's marker for
    // YCbCr.
    if (image.rgbComponents) {
        text += "/DecodeParms <</ColorTransform 0>>\n";
    }
    return text;
}

std::string ipf_SoftMaskEntry(const PdfImage& image) {
    return image.softMaskNumber != 0 ? "/SMask " + std::to_string(image.softMaskNumber) + " 0 R\n"
                                     : std::string();
}
