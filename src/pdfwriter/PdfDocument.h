#pragma once

// The writer's one document: its records, the lists that hold them, and the
// library-wide state. Only the writer's own files include this.

#include "pdfwriter/PdfFiles.h"
#include "pdfwriter/PdfSpool.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// A data block the document owns, in memory, in the spool or in a file held
// open; released as soon as it is in the PDF.
struct PdfDataBlock {
    std::unique_ptr<uint8_t[]> bytes;
    int64_t size = 0;
    // Where the bytes are in the spool when they are not in memory, else -1.
    int64_t spoolOffset = -1;
#ifdef DUZERE_PDF_POSIX_FILES
    // The file the bytes are copied from at the save, from heldOffset.
    std::unique_ptr<PdfHeldFile> heldFile;
    int64_t heldOffset = 0;
#endif

    bool present() const {
#ifdef DUZERE_PDF_POSIX_FILES
        if (heldFile) {
            return true;
        }
#endif
        return bytes != nullptr || spoolOffset >= 0;
    }

    void release() {
        bytes.reset();
        size = 0;
        spoolOffset = -1;
#ifdef DUZERE_PDF_POSIX_FILES
        heldFile.reset();
        heldOffset = 0;
#endif
    }
};

struct PdfContent {
    int64_t number = 0;
    int64_t offset = 0;
    std::string text;
    int64_t streamLength = 0;
    std::string imageOperators;
    std::string fontOperators;
    std::string textOperators;
    // The page's invisible text layer (pdf_AddWordLayer); empty for none.
    std::string wordOperators;
};

struct PdfPage {
    int64_t number = 0;
    int64_t offset = 0;
    std::string text;
    float width = 0; // points, already exchanged for landscape
    float height = 0;
    PdfContent* content = nullptr;
    // The page's outline entry: its object number, 0 for none, and title.
    int64_t bookmarkNumber = 0;
    std::string bookmarkTitle;
};

struct PdfPalette {
    int64_t number = 0;
    int64_t offset = 0;
    int64_t totalLength = 0;
    std::string head;
    std::string tail;
    int64_t dataLength = 0;
    int64_t highestIndex = 0;
    PdfDataBlock data;
};

// An ICC profile that images' colour spaces are based on, one per distinct
// content.
struct PdfColourProfile {
    int64_t number = 0;
    int64_t offset = 0;
    int components = 0; // 1, 3 or 4
    std::string head;
    std::string tail;
    int64_t totalLength = 0;
    PdfDataBlock data; // in memory, where a later image's profile is matched
};

struct PdfImage {
    int64_t number = 0;
    int64_t offset = 0;
    std::string head;
    std::string tail;
    int64_t totalLength = 0;
    float pixelWidth = 0; // points
    float pixelHeight = 0;
    std::string name;
    int kind = 0;
    int colour = 0;
    int64_t imageIndex = 0;
    int64_t dataLength = 0;
    PdfDataBlock data;
    std::unique_ptr<PdfPalette> palette;
    // False while the record still lacks its data (or, when indexed, its
    // palette): such a document cannot be saved.
    bool complete = false;
    // EXIF orientation of the data, turned upright by the placement.
    int orientation = 1;
    // CMYK JPEG data with inverted inks.
    bool invertedInks = false;
    // RGB JPEG data whose components hold RGB, not YCbCr.
    bool rgbComponents = false;
    // The object number of the image's soft mask; 0 for none.
    int64_t softMaskNumber = 0;
    // The object number of the profile the colour space is based on; 0 for
    // a device colour space.
    int64_t colourProfileNumber = 0;
    // This record is another image's soft mask: it follows that image in the
    // list, has no name and no image index, and no page draws it.
    bool isSoftMask = false;
};

struct PdfXrefEntry {
    int64_t number = 0;
    int64_t offset = 0;
};

// One of the objects the document always has (and the font object).
struct PdfFixedObject {
    std::string text;
    int64_t offset = 0;
};

// An object whose whole text is made by the link step.
struct PdfNumberedObject {
    int64_t number = 0;
    PdfFixedObject object;
};

// The font of the invisible text layers, written once per document: a Type0
// font over a TrueType font whose every glyph is empty. Each character used
// gets its own code (CID) in order of first use, and the ToUnicode map gives
// every code its character back.
struct PdfWordFont {
    int64_t fontNumber = 0; // the Type0 font; the others follow it
    int64_t descendantNumber = 0;
    int64_t descriptorNumber = 0;
    int64_t fontFileNumber = 0;
    int64_t toUnicodeNumber = 0;
    int64_t cidToGidNumber = 0;
    // The character of each code from 1 on: codePoints[code - 1].
    std::u32string codePoints;
    std::unordered_map<char32_t, uint16_t> codes;
    // The objects as the link step makes them, in number order.
    std::vector<PdfNumberedObject> objects;
};

struct PdfDocument {
    int64_t objectCount = 0;
    int64_t imageCount = 0;
    float defaultPageWidth = 0;
    float defaultPageHeight = 0;
    float x = 0;
    float y = 0;
    int unit = 2;
    float scale = 0;
    int zoomMode = 1;
    int layoutMode = 2;
    int defaultOrientation = 1;
    std::string producer;
    std::string title;
    std::string author;
    std::string creator;
    int64_t pagesNumber = 0;
    int64_t catalogNumber = 0;
    int64_t infoNumber = 0;
    int64_t resourcesNumber = 0;
    int64_t fontNumber = 0;
    std::string fontName;
    int64_t fontSize = 0;
    int64_t fontIndex = 0;
    std::array<int64_t, 256> charWidths{};
    PdfPage* currentPage = nullptr;

    std::vector<std::unique_ptr<PdfPage>> pages;
    std::vector<std::unique_ptr<PdfContent>> contents;
    std::vector<std::unique_ptr<PdfImage>> images;
    std::vector<std::unique_ptr<PdfColourProfile>> colourProfiles;
    std::vector<PdfXrefEntry> xref;

    PdfFixedObject pagesObject;
    PdfFixedObject catalogObject;
    PdfFixedObject infoObject;
    PdfFixedObject resourcesObject;
    PdfFixedObject fontObject;
    // The font of the text layers; none until a page has one.
    std::unique_ptr<PdfWordFont> wordFont;
    // The outline: the number of its root, 0 while no page has an entry, and
    // the root and entries as the link step makes them.
    int64_t outlineNumber = 0;
    std::vector<PdfNumberedObject> outlineObjects;
    int64_t startXref = 0;
    std::string xrefText;
    std::string trailerText;

    int64_t errorCode = 0;
    std::string errorMessage;
    int64_t errorSite = 0;
    // The system's error number behind a file error; 0 when none is known.
    int systemError = 0;
    // The image file behind the recorded error, when it is about one.
    std::string errorFile;

    // The file in the output's folder that takes the image data as it comes;
    // none keeps it in memory.
    std::unique_ptr<PdfSpool> spool;
    // pdf_Save replaces a file of the target's name; else it leaves it and
    // fails.
    bool replaceExisting = true;

    // pdf_Create has taken the fixed object numbers.
    bool created = false;
    // pdf_Save has consumed the image data.
    bool saved = false;
};

// Points per millimetre, 72 / 25.4 rounded to a 32-bit float.
inline constexpr float PDF_POINTS_PER_MILLIMETRE = 2.8346457f;

PdfDocument& ipf_Document();
int64_t ipf_NextObjectNumber();
int64_t ipf_NextImageIndex();
