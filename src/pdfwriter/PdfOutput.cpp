#include "pdfwriter/PdfWriter.h"

#include "pdfwriter/PdfClock.h"
#include "pdfwriter/PdfDocument.h"
#include "pdfwriter/PdfError.h"
#include "pdfwriter/PdfEscape.h"
#include "pdfwriter/PdfMemory.h"
#include "pdfwriter/PdfNumber.h"
#include "pdfwriter/PdfOutputFile.h"
#include "pdfwriter/PdfTesting.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string_view>

namespace {

constexpr std::string_view header = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
// Offsets in the cross-reference table have ten digits.
constexpr int64_t offsetLimit = 10'000'000'000;
int64_t testOffsetLimit = 0;
std::function<void(PdfSaveStep)> saveHook;

void reachSaveStep(PdfSaveStep step) {
    if (saveHook) {
        saveHook(step);
    }
}

std::string str(int64_t number) {
    return std::to_string(number);
}

std::string reference(int64_t number) {
    return str(number) + " 0 R";
}

std::string objectStart(int64_t number) {
    return str(number) + " 0 obj\n";
}

std::string pageText(const PdfDocument& doc, const PdfPage& page) {
    return objectStart(page.number) + "<<\n" + "/Type /Page\n" + "/Parent " +
           reference(doc.pagesNumber) + "\n" + "/MediaBox [0 0 " + ipf_TwoDecimals(page.width) +
           " " + ipf_TwoDecimals(page.height) + "]\n" + "/Resources " +
           reference(doc.resourcesNumber) + "\n" + "/Contents " + reference(page.content->number) +
           ">>\n" + "endobj\n";
}

std::string contentText(PdfContent& content) {
    std::string stream;
    for (const std::string* ops :
         {&content.imageOperators, &content.fontOperators, &content.textOperators}) {
        if (!ops->empty()) {
            stream += *ops;
            stream += '\n';
        }
    }
    content.streamLength = static_cast<int64_t>(stream.size());
    return objectStart(content.number) + "<</Length " + str(content.streamLength) + ">>\n" +
           "stream\n" + stream + "\n" + "endstream\n" + "endobj\n";
}

std::string pagesText(const PdfDocument& doc) {
    std::string kids;
    for (const auto& page : doc.pages) {
        kids += reference(page->number) + " ";
    }
    return objectStart(doc.pagesNumber) + "<<\n" + "/Type /Pages\n" + "/Kids [ " + kids + "]\n" +
           "/Count " + str(static_cast<int64_t>(doc.pages.size())) + "\n" + ">>\n" + "endobj\n";
}

std::string resourcesText(const PdfDocument& doc) {
    std::string text = objectStart(doc.resourcesNumber) + "<<\n" +
                       "/ProcSet [/PDF /Text /ImageB /ImageC /ImageI]\n";
    if (doc.fontNumber != 0) {
        text += "/Font <<\n/F" + str(doc.fontIndex) + " " + reference(doc.fontNumber) + "\n>>\n";
    }
    text += "/XObject <<\n";
    for (const auto& image : doc.images) {
        text += "/I" + str(image->imageIndex) + " " + reference(image->number) + "\n";
    }
    text += ">>\n>>\nendobj\n";
    return text;
}

std::string fontText(const PdfDocument& doc) {
    return objectStart(doc.fontNumber) + "<<\n" + "/Type /Font\n" + "/BaseFont /" +
           ipf_NameText(doc.fontName) + "\n" + "/Subtype /Type1\n" +
           "/Encoding /WinAnsiEncoding\n" + ">>\n" + "endobj\n";
}

std::string imageHead(const PdfImage& image) {
    const std::string columns = str(ipf_Rounded(image.pixelWidth));
    std::string text = objectStart(image.number) + "<<\n" + "/Type /XObject\n" +
                       "/Subtype /Image\n" + "/Width " + columns + "\n" + "/Height " +
                       str(ipf_Rounded(image.pixelHeight)) + "\n";
    if (image.kind == PDF_IMAGE_JPEG) {
        text += "/ColorSpace /DeviceRGB\n/BitsPerComponent 8\n/Filter /DCTDecode\n";
    } else {
        int colours = 1;
        if (image.colour == PDF_COLOUR_RGB) {
            text += "/ColorSpace /DeviceRGB\n";
            colours = 3;
        } else if (image.colour == PDF_COLOUR_INDEXED) {
            text += "/ColorSpace [/Indexed /DeviceRGB " + str(image.palette->highestIndex) + " " +
                    reference(image.palette->number) + "]\n";
        } else {
            text += "/ColorSpace /DeviceGray\n";
        }
        text += "/BitsPerComponent 8\n/Filter /FlateDecode\n/DecodeParms <</Predictor 15 /Colors " +
                str(colours) + " /BitsPerComponent 8 /Columns " + columns + ">>\n";
    }
    text += "/Length " + str(image.dataLength) + ">>\n" + "stream\n";
    return text;
}

constexpr std::string_view streamTail = "\nendstream\nendobj\n";

std::string infoText(const PdfDocument& doc) {
    std::string text =
        objectStart(doc.infoNumber) + "<<\n" + "/Producer " + ipf_InfoString(doc.producer) + "\n";
    if (!doc.title.empty()) {
        text += "/Title " + ipf_InfoString(doc.title) + "\n";
    }
    if (!doc.author.empty()) {
        text += "/Author " + ipf_InfoString(doc.author) + "\n";
    }
    if (!doc.creator.empty()) {
        text += "/Creator " + ipf_InfoString(doc.creator) + "\n";
    }
    text += "/CreationDate (D:" + ipf_FormatCreationDate(ipf_ReadClock()) + ")\n";
    text += ">>\nendobj\n";
    return text;
}

std::string catalogText(const PdfDocument& doc) {
    std::string text = objectStart(doc.catalogNumber) + "<<\n" + "/Type /Catalog\n" + "/Pages " +
                       reference(doc.pagesNumber) + "\n";
    // Without pages there is no page for an open action to name.
    if (!doc.pages.empty()) {
        const std::string firstPage = reference(doc.pages.front()->number);
        switch (doc.zoomMode) {
        case PDF_ZOOM_FIT_PAGE:
            text += "/OpenAction [" + firstPage + " /Fit]\n";
            break;
        case PDF_ZOOM_FIT_WIDTH:
            text += "/OpenAction [" + firstPage + " /FitH null]\n";
            break;
        case PDF_ZOOM_ACTUAL_SIZE:
            text += "/OpenAction [" + firstPage + " /XYZ null null 1]\n";
            break;
        default:
            break;
        }
    }
    if (doc.zoomMode == PDF_ZOOM_FULL_SCREEN) {
        text += "/PageMode /FullScreen\n";
    }
    text += doc.layoutMode == PDF_LAYOUT_SINGLE_PAGE ? "/PageLayout /SinglePage\n"
                                                     : "/PageLayout /OneColumn\n";
    text += ">>\nendobj\n";
    return text;
}

std::string xrefTextOf(const PdfDocument& doc) {
    const int64_t size = static_cast<int64_t>(doc.xref.size()) + 1;
    std::string text = "xref\n0 " + str(size) + "\n0000000000 65535 f \n";
    text.reserve(text.size() + doc.xref.size() * 20);
    for (const PdfXrefEntry& entry : doc.xref) {
        std::string offset = str(entry.offset);
        text.append(10 - std::min<size_t>(offset.size(), 10), '0');
        text += offset;
        text += " 00000 n \n";
    }
    return text;
}

std::string trailerTextOf(const PdfDocument& doc) {
    return "trailer\n<<\n/Size " + str(static_cast<int64_t>(doc.xref.size()) + 1) + "\n" +
           "/Root " + reference(doc.catalogNumber) + "\n" + "/Info " + reference(doc.infoNumber) +
           "\n" + ">>\n";
}

std::string closingText(const PdfDocument& doc) {
    return "startxref\n" + str(doc.startXref) + "\n%%EOF";
}

// Lays out one object at the running offset: records where it starts in the
// cross-reference list and advances past it.
struct Layout {
    PdfDocument& doc;
    int64_t position = static_cast<int64_t>(header.size());
    bool outOfMemory = false;

    int64_t place(int64_t number, int64_t length) {
        const int64_t offset = position;
        if (!ipf_TryAllocate([&] { doc.xref.push_back({number, offset}); })) {
            outOfMemory = true;
        }
        position += length;
        return offset;
    }

    void place(int64_t number, PdfFixedObject& object, std::string text) {
        object.offset = place(number, static_cast<int64_t>(text.size()));
        object.text = std::move(text);
    }
};

int ipf_LinkDataStructure() {
    PdfDocument& doc = ipf_Document();
    doc.xref.clear();
    Layout layout{doc};
    try {
        for (auto& page : doc.pages) {
            page->text = pageText(doc, *page);
            page->offset = layout.place(page->number, static_cast<int64_t>(page->text.size()));
        }
        for (auto& page : doc.pages) {
            PdfContent& content = *page->content;
            content.text = contentText(content);
            content.offset =
                layout.place(content.number, static_cast<int64_t>(content.text.size()));
        }
        layout.place(doc.pagesNumber, doc.pagesObject, pagesText(doc));
        layout.place(doc.resourcesNumber, doc.resourcesObject, resourcesText(doc));
        if (doc.fontNumber != 0) {
            layout.place(doc.fontNumber, doc.fontObject, fontText(doc));
        }
        for (auto& image : doc.images) {
            image->dataLength = image->data.size;
            image->head = imageHead(*image);
            image->tail = streamTail;
            image->totalLength = static_cast<int64_t>(image->head.size()) + image->dataLength +
                                 static_cast<int64_t>(image->tail.size());
            image->offset = layout.place(image->number, image->totalLength);
            if (image->palette) {
                PdfPalette& palette = *image->palette;
                palette.dataLength = palette.data.size;
                palette.head = objectStart(palette.number) + "<</Length " +
                               str(palette.dataLength) + ">>\n" + "stream\n";
                palette.tail = streamTail;
                palette.totalLength = static_cast<int64_t>(palette.head.size()) +
                                      palette.dataLength +
                                      static_cast<int64_t>(palette.tail.size());
                palette.offset = layout.place(palette.number, palette.totalLength);
            }
        }
        layout.place(doc.infoNumber, doc.infoObject, infoText(doc));
        layout.place(doc.catalogNumber, doc.catalogObject, catalogText(doc));
        doc.startXref = layout.position;
        if (layout.outOfMemory) {
            return 1;
        }

        std::sort(doc.xref.begin(), doc.xref.end(),
                  [](const PdfXrefEntry& a, const PdfXrefEntry& b) { return a.number < b.number; });
        const int64_t limit = testOffsetLimit > 0 ? testOffsetLimit : offsetLimit;
        for (const PdfXrefEntry& entry : doc.xref) {
            if (entry.offset >= limit) {
                return 4;
            }
        }
        doc.xrefText = xrefTextOf(doc);
        doc.trailerText = trailerTextOf(doc);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

int ipf_WriteBuffer(PdfOutputFile& file, const void* bytes, int64_t count) {
    return file.write(bytes, count);
}

int ipf_WriteText(PdfOutputFile& file, std::string_view text) {
    return ipf_WriteBuffer(file, text.data(), static_cast<int64_t>(text.size()));
}

// Writes a stream object in three pieces and releases its data block once it
// is on disk, so that memory (or the spool's disk space) falls during the save.
int ipf_WriteStreamObject(PdfOutputFile& file, const std::string& head, PdfDataBlock& data,
                          const std::string& tail) {
    int code = ipf_WriteText(file, head);
    if (code == 0 && data.spoolOffset >= 0) {
        PdfSpool& spool = *ipf_Document().spool;
        code = file.copyFrom(spool.descriptor(), data.spoolOffset, data.size);
        spool.release(data.spoolOffset, data.size);
    } else if (code == 0) {
        code = ipf_WriteBuffer(file, data.bytes.get(), data.size);
    }
    data.release();
    if (code == 0) {
        code = ipf_WriteText(file, tail);
    }
    return code;
}

int ipf_SavePdfToFile(PdfOutputFile& file) {
    PdfDocument& doc = ipf_Document();
    int code = ipf_WriteText(file, header);
    for (size_t i = 0; code == 0 && i < doc.pages.size(); ++i) {
        code = ipf_WriteText(file, doc.pages[i]->text);
    }
    for (size_t i = 0; code == 0 && i < doc.pages.size(); ++i) {
        code = ipf_WriteText(file, doc.pages[i]->content->text);
    }
    if (code == 0) {
        code = ipf_WriteText(file, doc.pagesObject.text);
    }
    if (code == 0) {
        code = ipf_WriteText(file, doc.resourcesObject.text);
    }
    if (code == 0 && doc.fontNumber != 0) {
        code = ipf_WriteText(file, doc.fontObject.text);
    }
    reachSaveStep(PdfSaveStep::Writing);
    for (size_t i = 0; code == 0 && i < doc.images.size(); ++i) {
        PdfImage& image = *doc.images[i];
        code = ipf_WriteStreamObject(file, image.head, image.data, image.tail);
        if (code == 0 && image.palette) {
            PdfPalette& palette = *image.palette;
            code = ipf_WriteStreamObject(file, palette.head, palette.data, palette.tail);
        }
    }
    for (const std::string* text :
         {&doc.infoObject.text, &doc.catalogObject.text, &doc.xrefText, &doc.trailerText}) {
        if (code == 0) {
            code = ipf_WriteText(file, *text);
        }
    }
    if (code == 0) {
        code = ipf_WriteText(file, closingText(doc));
    }
    return code;
}

// A document that was never created, was saved already, or lost part of a
// page or image to an earlier failure would give a broken file.
bool ipf_DocumentCanBeSaved() {
    const PdfDocument& doc = ipf_Document();
    if (!doc.created || doc.saved) {
        return false;
    }
    for (const auto& page : doc.pages) {
        if (page->content == nullptr) {
            return false;
        }
    }
    for (const auto& image : doc.images) {
        if (!image->complete) {
            return false;
        }
    }
    return true;
}

} // namespace

void pdf_SetFileSizeLimitForTesting(int64_t bytes) {
    testOffsetLimit = bytes;
}

void pdf_SetSaveHookForTesting(std::function<void(PdfSaveStep)> hook) {
    saveHook = std::move(hook);
}

int pdf_Save(const std::string& path) {
    PdfDocument& doc = ipf_Document();
    if (!ipf_DocumentCanBeSaved()) {
        return ipf_SetError(PDF_ERROR_INVALID_PARAMETERS, "pdf_Save", PDF_SITE_SAVE);
    }
    // The layout is made before the file is touched, so that a document that
    // cannot be laid out leaves the disk as it was.
    if (int code = ipf_LinkDataStructure(); code != 0) {
        return ipf_SetError(code, "pdf_Save", PDF_SITE_SAVE);
    }
    // Whatever the system reports from here on is the reason of a failure.
    errno = 0;
    PdfOutputFile file;
    if (int code = file.create(path, doc.replaceExisting); code != 0) {
        return code == PdfOutputFile::targetExists
                   ? ipf_SetError(PDF_ERROR_FILE_CREATION, "pdf_Save", PDF_SITE_SAVE_FILE_EXISTS)
                   : ipf_SetError(PDF_ERROR_FILE_CREATION, "pdf_Save", PDF_SITE_SAVE_CREATE);
    }
    // From here the image data is consumed as it is written, and the spool
    // goes with the save whatever its outcome.
    doc.saved = true;
    int code = ipf_SavePdfToFile(file);
    if (code == 0) {
        reachSaveStep(PdfSaveStep::Committing);
        code = file.commit();
    }
    file.discard();
    doc.spool.reset();
    if (code == PdfOutputFile::targetExists) {
        return ipf_SetError(PDF_ERROR_FILE_CREATION, "pdf_Save", PDF_SITE_SAVE_FILE_EXISTS);
    }
    if (code != 0) {
        return ipf_SetError(code, "pdf_Save", PDF_SITE_SAVE);
    }
    return 0;
}
