/*
 * Turns the document held by ipf_Document() into a complete PDF file on disk. pdf_Save first
 * checks that the document can be saved, then has ipf_LinkDataStructure build the text of the
 * objects, give each its byte offset and derive the cross-reference table and trailer. Only then
 * does it create a PdfOutputFile, into which ipf_SavePdfToFile writes those prepared pieces, and
 * commit gives the file its final name. The offsets are computed and not measured, so layout and
 * writing must go through the objects in the same order and with the same lengths; an object added
 * to one has to be added to the other at the same place.
 */
#include "pdfwriter/PdfWriter.h"

#include "pdfwriter/PdfClock.h"
#include "pdfwriter/PdfDocument.h"
#include "pdfwriter/PdfError.h"
#include "pdfwriter/PdfEscape.h"
#include "pdfwriter/PdfImageEntries.h"
#include "pdfwriter/PdfMemory.h"
#include "pdfwriter/PdfNumber.h"
#include "pdfwriter/PdfOutline.h"
#include "pdfwriter/PdfOutputFile.h"
#include "pdfwriter/PdfTesting.h"
#include "pdfwriter/PdfWordFont.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string_view>

namespace {

// The second line holds four bytes above 127, the customary sign to transfer programs that the
// file is binary. The whole header is 15 bytes, and Layout starts counting from its size, so a
// changed header moves the offsets along with it.
constexpr std::string_view kHeader = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
// Offsets in the cross-reference table have ten digits.
constexpr int64_t kOffsetLimit = 10'000'000'000;
// Zero or less means that kOffsetLimit applies.
int64_t testOffsetLimit = 0;
// Stays in place for later saves until another hook, or an empty one, replaces it.
std::function<void(PdfSaveStep)> saveHook;

void ReachSaveStep(PdfSaveStep step) {
    if (saveHook) {
        saveHook(step);
    }
}

std::string Str(int64_t number) {
    return std::to_string(number);
}

// The generation is always 0 here and in ObjectStart, which agrees with the 00000 that XrefTextOf
// writes for each object.
std::string Reference(int64_t number) {
    return Str(number) + " 0 R";
}

std::string ObjectStart(int64_t number) {
    return Str(number) + " 0 obj\n";
}

// Needs page.content to be set, which ipf_DocumentCanBeSaved checks before the layout begins.
std::string PageText(const PdfDocument& doc, const PdfPage& page) {
    return ObjectStart(page.number) + "<<\n" + "/Type /Page\n" + "/Parent " +
           Reference(doc.pagesNumber) + "\n" + "/MediaBox [0 0 " + ipf_TwoDecimals(page.width) +
           " " + ipf_TwoDecimals(page.height) + "]\n" + "/Resources " +
           Reference(doc.resourcesNumber) + "\n" + "/Contents " + Reference(page.content->number) +
           ">>\n" + "endobj\n";
}

// Joins the four operator lists into one stream. Their order is the painting order, so text lands
// on top of images. Each list that isn't empty gets a newline, so that its last operator can't run
// into the first of the next list.
std::string ContentText(PdfContent& content) {
    std::string stream;
    for (const std::string* ops : {&content.imageOperators, &content.wordOperators,
                                   &content.fontOperators, &content.textOperators}) {
        if (!ops->empty()) {
            stream += *ops;
            stream += '\n';
        }
    }
    // Counts the newline after each list but not the one put before "endstream": a single list
    // "ab" gives the stream "ab\n" and a length of 3.
    content.streamLength = static_cast<int64_t>(stream.size());
    return ObjectStart(content.number) + "<</Length " + Str(content.streamLength) + ">>\n" +
           "stream\n" + stream + "\n" + "endstream\n" + "endobj\n";
}

// The page tree is flat: all pages are direct children of this one node, so /Count is simply the
// number of kids.
std::string PagesText(const PdfDocument& doc) {
    std::string kids;
    for (const auto& page : doc.pages) {
        kids += Reference(page->number) + " ";
    }
    return ObjectStart(doc.pagesNumber) + "<<\n" + "/Type /Pages\n" + "/Kids [ " + kids + "]\n" +
           "/Count " + Str(static_cast<int64_t>(doc.pages.size())) + "\n" + ">>\n" + "endobj\n";
}

std::string ResourcesText(const PdfDocument& doc) {
    std::string text = ObjectStart(doc.resourcesNumber) + "<<\n" +
                       "/ProcSet [/PDF /Text /ImageB /ImageC /ImageI]\n";
    // A word font without an object number takes no part in the file; ipf_LinkDataStructure uses
    // the same test before it places the font's objects, so no reference here points at an object
    // that was not laid out.
    const bool words = doc.wordFont && doc.wordFont->fontNumber != 0;
    if (doc.fontNumber != 0 || words) {
        text += "/Font <<\n";
        if (doc.fontNumber != 0) {
            text += "/F" + Str(doc.fontIndex) + " " + Reference(doc.fontNumber) + "\n";
        }
        if (words) {
            // Appended piece by piece, as GCC 12 at -O3 warns of a literal
            // put before a temporary string.
            text += '/';
            text += kWordFontResource;
            text += ' ';
            text += Reference(doc.wordFont->fontNumber);
            text += '\n';
        }
        text += ">>\n";
    }
    text += "/XObject <<\n";
    for (const auto& image : doc.images) {
        // A soft mask is not drawn by name from a page. The image it belongs to refers to it from
        // its own dictionary, so it needs no resource name, though it is laid out and written like
        // the other images.
        if (!image->isSoftMask) {
            text += "/I" + Str(image->imageIndex) + " " + Reference(image->number) + "\n";
        }
    }
    text += ">>\n>>\nendobj\n";
    return text;
}

std::string FontText(const PdfDocument& doc) {
    return ObjectStart(doc.fontNumber) + "<<\n" + "/Type /Font\n" + "/BaseFont /" +
           ipf_NameText(doc.fontName) + "\n" + "/Subtype /Type1\n" +
           "/Encoding /WinAnsiEncoding\n" + ">>\n" + "endobj\n";
}

// Builds everything up to the first data byte. It reads image.dataLength for /Length, so the
// caller must set that field first.
std::string ImageHead(const PdfImage& image) {
    const std::string columns = Str(ipf_Rounded(image.pixelWidth));
    std::string text = ObjectStart(image.number) + "<<\n" + "/Type /XObject\n" +
                       "/Subtype /Image\n" + "/Width " + columns + "\n" + "/Height " +
                       Str(ipf_Rounded(image.pixelHeight)) + "\n";
    if (image.kind == PDF_IMAGE_JPEG) {
        text += ipf_JpegImageEntries(image);
    } else {
        // Indexed and grey images both have one component per pixel; only RGB has three.
        int colours = 1;
        if (image.colour == PDF_COLOUR_RGB) {
            text += "/ColorSpace " + ipf_ColourSpace(image, "/DeviceRGB") + "\n";
            colours = 3;
        } else if (image.colour == PDF_COLOUR_INDEXED) {
            text += "/ColorSpace [/Indexed " + ipf_ColourSpace(image, "/DeviceRGB") + " " +
                    Str(image.palette->highestIndex) + " " + Reference(image.palette->number) +
                    "]\n";
        } else {
            text += "/ColorSpace " + ipf_ColourSpace(image, "/DeviceGray") + "\n";
        }
        // Predictor 15 means that each row of the unpacked data starts with a PNG filter byte. A
        // row is thus columns times colours plus one: 301 bytes for an RGB image 100 pixels wide,
        // 101 for a grey or indexed one. /Columns has to equal /Width, hence the shared string.
        text += "/BitsPerComponent 8\n/Filter /FlateDecode\n/DecodeParms <</Predictor 15 /Colors " +
                Str(colours) + " /BitsPerComponent 8 /Columns " + columns + ">>\n";
    }
    text += ipf_SoftMaskEntry(image);
    text += "/Length " + Str(image.dataLength) + ">>\n" + "stream\n";
    return text;
}

// The leading newline is not part of the stream's /Length, but it does count in the object's total
// length, from which the next offset follows.
constexpr std::string_view kStreamTail = "\nendstream\nendobj\n";

// The alternate space is what a reader falls back on when it can't use the profile, so its number
// of components has to match /N. Any count other than 1 or 4 is treated as RGB.
std::string ColourProfileHead(const PdfColourProfile& profile) {
    const char* alternate = profile.components == 1   ? "/DeviceGray"
                            : profile.components == 4 ? "/DeviceCMYK"
                                                      : "/DeviceRGB";
    return ObjectStart(profile.number) + "<<\n" + "/N " + Str(profile.components) + "\n" +
           "/Alternate " + alternate + "\n" + "/Length " + Str(profile.data.size) + ">>\n" +
           "stream\n";
}

std::string InfoText(const PdfDocument& doc) {
    std::string text =
        ObjectStart(doc.infoNumber) + "<<\n" + "/Producer " + ipf_InfoString(doc.producer) + "\n";
    if (!doc.title.empty()) {
        text += "/Title " + ipf_InfoString(doc.title) + "\n";
    }
    if (!doc.author.empty()) {
        text += "/Author " + ipf_InfoString(doc.author) + "\n";
    }
    if (!doc.creator.empty()) {
        text += "/Creator " + ipf_InfoString(doc.creator) + "\n";
    }
    // The clock is read during the layout, so the date is that of the layout and not of the moment
    // the file is finished.
    text += "/CreationDate (D:" + ipf_FormatCreationDate(ipf_ReadClock()) + ")\n";
    text += ">>\nendobj\n";
    return text;
}

std::string CatalogText(const PdfDocument& doc) {
    std::string text = ObjectStart(doc.catalogNumber) + "<<\n" + "/Type /Catalog\n" + "/Pages " +
                       Reference(doc.pagesNumber) + "\n";
    // Without pages there is no page for an open action to name.
    if (!doc.pages.empty()) {
        const std::string firstPage = Reference(doc.pages.front()->number);
        // A null in a destination leaves that value as the reader has it, and the final 1 in /XYZ
        // is a zoom of 100 percent. Full screen takes the default branch and gets its /PageMode
        // entry below.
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
    text += ipf_OutlineCatalogEntries(doc);
    text += doc.layoutMode == PDF_LAYOUT_SINGLE_PAGE ? "/PageLayout /SinglePage\n"
                                                     : "/PageLayout /OneColumn\n";
    text += ">>\nendobj\n";
    return text;
}

// Writes one section starting at object 0, the head of the free list, which is why the size is one
// more than the number of entries. Object numbers are not written: a reader takes them from the
// position in the table. The list must therefore be sorted and run from 1 without gaps or
// duplicates, or later entries would describe the wrong objects.
std::string XrefTextOf(const PdfDocument& doc) {
    const int64_t size = static_cast<int64_t>(doc.xref.size()) + 1;
    std::string text = "xref\n0 " + Str(size) + "\n0000000000 65535 f \n";
    // Each entry is exactly 20 bytes, as the format demands: ten digits and the ten characters of
    // " 00000 n \n". The space before the newline is part of that count.
    text.reserve(text.size() + doc.xref.size() * 20);
    for (const PdfXrefEntry& entry : doc.xref) {
        std::string offset = Str(entry.offset);
        // Offset 15 gets eight zeros and becomes 0000000015. The min keeps the unsigned
        // subtraction from wrapping if an offset has more than ten digits.
        text.append(10 - std::min<size_t>(offset.size(), 10), '0');
        text += offset;
        text += " 00000 n \n";
    }
    return text;
}

// /Size has to agree with the count in the table's heading, so both are taken from doc.xref once
// it is complete.
std::string TrailerTextOf(const PdfDocument& doc) {
    return "trailer\n<<\n/Size " + Str(static_cast<int64_t>(doc.xref.size()) + 1) + "\n" +
           "/Root " + Reference(doc.catalogNumber) + "\n" + "/Info " + Reference(doc.infoNumber) +
           "\n" + ">>\n";
}

std::string ClosingText(const PdfDocument& doc) {
    return "startxref\n" + Str(doc.startXref) + "\n%%EOF";
}

// Lays out one object at the running offset: records where it starts in the
// cross-reference list and advances past it.
struct Layout {
    PdfDocument& doc;
    int64_t position = static_cast<int64_t>(kHeader.size());
    // A failed entry does not stop the layout at once; ipf_LinkDataStructure looks at this flag
    // before it uses the list.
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
        // The size must be taken before the text is moved away on the next line.
        object.offset = place(number, static_cast<int64_t>(text.size()));
        object.text = std::move(text);
    }
};

// Builds and places the objects in file order, then derives the table and trailer. Returns 0, 1
// when memory runs out, or 4 when an object would start beyond the offset limit. It touches no
// output file, so a failure here costs the user nothing on disk.
int ipf_LinkDataStructure() {
    PdfDocument& doc = ipf_Document();
    // An earlier pdf_Save may have failed after its layout, for instance because the file could
    // not be created; its entries would otherwise appear twice.
    doc.xref.clear();
    Layout layout{doc};
    try {
        for (auto& page : doc.pages) {
            page->text = PageText(doc, *page);
            page->offset = layout.place(page->number, static_cast<int64_t>(page->text.size()));
        }
        for (auto& page : doc.pages) {
            PdfContent& content = *page->content;
            content.text = ContentText(content);
            content.offset =
                layout.place(content.number, static_cast<int64_t>(content.text.size()));
        }
        layout.place(doc.pagesNumber, doc.pagesObject, PagesText(doc));
        layout.place(doc.resourcesNumber, doc.resourcesObject, ResourcesText(doc));
        if (doc.fontNumber != 0) {
            layout.place(doc.fontNumber, doc.fontObject, FontText(doc));
        }
        if (doc.wordFont && doc.wordFont->fontNumber != 0) {
            // The texts must exist before the loop, as their sizes determine the offsets.
            ipf_BuildWordFontObjects(doc);
            for (PdfNumberedObject& object : doc.wordFont->objects) {
                object.object.offset =
                    layout.place(object.number, static_cast<int64_t>(object.object.text.size()));
            }
        }
        for (auto& image : doc.images) {
            // The length is fixed before ImageHead prints it. With a head of 200 bytes, 1000 bytes
            // of data and the tail of 18, the object takes 1218 bytes, and the next one starts
            // that much further on.
            image->dataLength = image->data.size;
            image->head = ImageHead(*image);
            image->tail = kStreamTail;
            image->totalLength = static_cast<int64_t>(image->head.size()) + image->dataLength +
                                 static_cast<int64_t>(image->tail.size());
            image->offset = layout.place(image->number, image->totalLength);
            // A palette comes directly after its image, and ipf_SavePdfToFile writes it at that
            // same point.
            if (image->palette) {
                PdfPalette& palette = *image->palette;
                palette.dataLength = palette.data.size;
                palette.head = ObjectStart(palette.number) + "<</Length " +
                               Str(palette.dataLength) + ">>\n" + "stream\n";
                palette.tail = kStreamTail;
                palette.totalLength = static_cast<int64_t>(palette.head.size()) +
                                      palette.dataLength +
                                      static_cast<int64_t>(palette.tail.size());
                palette.offset = layout.place(palette.number, palette.totalLength);
            }
        }
        // The profiles follow all images, as any of them may share one.
        for (auto& profile : doc.colourProfiles) {
            profile->head = ColourProfileHead(*profile);
            profile->tail = kStreamTail;
            profile->totalLength = static_cast<int64_t>(profile->head.size()) + profile->data.size +
                                   static_cast<int64_t>(profile->tail.size());
            profile->offset = layout.place(profile->number, profile->totalLength);
        }
        ipf_BuildOutlineObjects(doc);
        for (PdfNumberedObject& outline : doc.outlineObjects) {
            outline.object.offset =
                layout.place(outline.number, static_cast<int64_t>(outline.object.text.size()));
        }
        layout.place(doc.infoNumber, doc.infoObject, InfoText(doc));
        layout.place(doc.catalogNumber, doc.catalogObject, CatalogText(doc));
        // The position after the catalog is where the word "xref" will stand, so the table has to
        // be the next thing written after it.
        doc.startXref = layout.position;
        if (layout.outOfMemory) {
            return 1;
        }

        // Entries were added in file order, which need not be the order of object numbers that the
        // table requires.
        std::sort(doc.xref.begin(), doc.xref.end(),
                  [](const PdfXrefEntry& a, const PdfXrefEntry& b) { return a.number < b.number; });
        const int64_t limit = testOffsetLimit > 0 ? testOffsetLimit : kOffsetLimit;
        for (const PdfXrefEntry& entry : doc.xref) {
            if (entry.offset >= limit) {
                return 4;
            }
        }
        doc.xrefText = XrefTextOf(doc);
        doc.trailerText = TrailerTextOf(doc);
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

// What the save returns, besides the writer's codes, when the file of an
// image is not as it was when the image was added.
constexpr int kImageFileChanged = -2;

// Writes a stream object in three pieces and releases its data block once it
// is on disk, so that memory (or the spool's disk space) falls during the save.
int ipf_WriteStreamObject(PdfOutputFile& file, const std::string& head, PdfDataBlock& data,
                          const std::string& tail) {
    // The head may still sit in the file's buffer when the data is copied from another file;
    // copyFrom flushes that buffer first, so the pieces keep their order.
    int code = ipf_WriteText(file, head);
    if (code != 0) {
        // Nothing further is written; the block goes below all the same.
#ifdef DUZERE_PDF_POSIX_FILES
    } else if (data.heldFile) {
        const PdfHeldFile& held = *data.heldFile;
        // When the file has already changed, nothing is copied and the code stays 0, so the check
        // below is the one that reports it. A failed copy keeps its own code instead.
        if (held.unchanged()) {
            code = file.copyFrom(held.descriptor(), data.heldOffset, data.size);
        }
        // A file written to while it was copied is no better.
        if (code == 0 && !held.unchanged()) {
            ipf_Document().errorFile = held.path();
            code = kImageFileChanged;
        }
#endif
    } else if (data.spoolOffset >= 0) {
        PdfSpool& spool = *ipf_Document().spool;
        code = file.copyFrom(spool.descriptor(), data.spoolOffset, data.size);
        // The range is given back whether or not the copy succeeded, since a failed save is not
        // resumed.
        spool.release(data.spoolOffset, data.size);
    } else {
        code = ipf_WriteBuffer(file, data.bytes.get(), data.size);
    }
    // After this the data can't be written a second time, which is why pdf_Save marks the document
    // as saved before the writing starts.
    data.release();
    if (code == 0) {
        code = ipf_WriteText(file, tail);
    }
    return code;
}

// Follows the order of ipf_LinkDataStructure piece by piece. The first code other than 0 makes the
// later steps skip themselves and is returned; the file is left for the caller to commit or
// discard.
int ipf_SavePdfToFile(PdfOutputFile& file) {
    PdfDocument& doc = ipf_Document();
    int code = ipf_WriteText(file, kHeader);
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
    if (doc.wordFont) {
        for (size_t i = 0; code == 0 && i < doc.wordFont->objects.size(); ++i) {
            code = ipf_WriteText(file, doc.wordFont->objects[i].object.text);
        }
    }
    // Reached even when an earlier write failed, unlike the Committing step in pdf_Save.
    ReachSaveStep(PdfSaveStep::Writing);
    for (size_t i = 0; code == 0 && i < doc.images.size(); ++i) {
        PdfImage& image = *doc.images[i];
        code = ipf_WriteStreamObject(file, image.head, image.data, image.tail);
        if (code == 0 && image.palette) {
            PdfPalette& palette = *image.palette;
            code = ipf_WriteStreamObject(file, palette.head, palette.data, palette.tail);
        }
    }
    for (size_t i = 0; code == 0 && i < doc.colourProfiles.size(); ++i) {
        PdfColourProfile& profile = *doc.colourProfiles[i];
        code = ipf_WriteStreamObject(file, profile.head, profile.data, profile.tail);
    }
    for (size_t i = 0; code == 0 && i < doc.outlineObjects.size(); ++i) {
        code = ipf_WriteText(file, doc.outlineObjects[i].object.text);
    }
    for (const std::string* text :
         {&doc.infoObject.text, &doc.catalogObject.text, &doc.xrefText, &doc.trailerText}) {
        if (code == 0) {
            code = ipf_WriteText(file, *text);
        }
    }
    if (code == 0) {
        code = ipf_WriteText(file, ClosingText(doc));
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
        ReachSaveStep(PdfSaveStep::Committing);
        // Only a file whose every write succeeded gets the target's name; after a failure the
        // discard below removes the temporary file. Following a commit, that discard finds nothing
        // left to do.
        code = file.commit();
    }
    file.discard();
    // Must come after the writing, which copies image data out of the spool.
    doc.spool.reset();
    // The target was absent when the file was created but appeared while it was being written, and
    // replacing it was not allowed.
    if (code == PdfOutputFile::targetExists) {
        return ipf_SetError(PDF_ERROR_FILE_CREATION, "pdf_Save", PDF_SITE_SAVE_FILE_EXISTS);
    }
    if (code == kImageFileChanged) {
        // No system call failed: there is no system reason to report.
        errno = 0;
        return ipf_SetError(PDF_ERROR_FILE_IO, "pdf_Save", PDF_SITE_SAVE_IMAGE_CHANGED);
    }
    if (code != 0) {
        return ipf_SetError(code, "pdf_Save", PDF_SITE_SAVE);
    }
    return 0;
}
