#pragma once

// The program's own PDF writer: one library-wide document, built by a
// sequence of calls and written in one pass by pdf_Save. Every operation that
// can fail returns 0 or an error code and keeps a sticky error record that only
// pdf_Reset clears. Texts are std::string holding UTF-8 bytes.

#include "pdfwriter/PdfFiles.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Orientations for pdf_Create and pdf_AddPage.
inline constexpr int PDF_ORIENTATION_PORTRAIT = 1;
inline constexpr int PDF_ORIENTATION_LANDSCAPE = 2;

// User units for pdf_Create.
inline constexpr int PDF_UNIT_POINT = 1;
inline constexpr int PDF_UNIT_MILLIMETRE = 2;
inline constexpr int PDF_UNIT_INCH = 3;

// Viewer start-up for pdf_SetDisplayMode.
inline constexpr int PDF_ZOOM_FIT_PAGE = 1;
inline constexpr int PDF_ZOOM_FIT_WIDTH = 2;
inline constexpr int PDF_ZOOM_ACTUAL_SIZE = 3;
inline constexpr int PDF_ZOOM_FULL_SCREEN = 4;
inline constexpr int PDF_LAYOUT_SINGLE_PAGE = 1;
inline constexpr int PDF_LAYOUT_ONE_COLUMN = 2;

// Image data kinds and colours for pdf_ImageFromMem.
inline constexpr int PDF_IMAGE_JPEG = 1;
inline constexpr int PDF_IMAGE_PNG = 2;
inline constexpr int PDF_COLOUR_RGB = 1;
inline constexpr int PDF_COLOUR_INDEXED = 2;
inline constexpr int PDF_COLOUR_GREY = 3;
// JPEG data of four components (CMYK, or YCCK that decodes to CMYK); only
// pdf_ImageFromMemEx takes it.
inline constexpr int PDF_COLOUR_CMYK = 4;

// What pdf_ImageFromMemEx takes besides the arguments of pdf_ImageFromMem.
struct PdfImageExtras {
    // The EXIF orientation 1..8 of the data: how its rows and columns lie
    // relative to the upright picture. The placement turns the image upright
    // into its rectangle, so the data itself is never changed; the pixel size
    // is the data's own, the rectangle the upright one.
    int orientation = 1;
    // CMYK JPEG data whose inks are stored inverted, as Adobe's files do.
    bool invertedInks = false;
    // RGB JPEG data whose three components hold red, green and blue rather
    // than YCbCr: readers are told not to transform them.
    bool rgbComponents = false;
    // PNG data of an 8-bit greyscale image, not interlaced: the image's soft
    // mask (0 transparent, 255 opaque); none when null.
    const uint8_t* softMask = nullptr;
    int64_t softMaskLength = 0;
    // An ICC profile of as many components as the data's colour has (grey 1,
    // RGB and palette entries 3, CMYK 4): the image's colour space is then
    // based on it. Images whose profiles have the same bytes share one copy.
    // None when null; the writer does not read it.
    const uint8_t* colourProfile = nullptr;
    int64_t colourProfileLength = 0;
};

// Error codes.
inline constexpr int64_t PDF_ERROR_NONE = 0;
inline constexpr int64_t PDF_ERROR_OUT_OF_MEMORY = 1;
inline constexpr int64_t PDF_ERROR_INVALID_PARAMETERS = 2;
inline constexpr int64_t PDF_ERROR_FILE_CREATION = 3;
inline constexpr int64_t PDF_ERROR_FILE_IO = 4;
inline constexpr int64_t PDF_ERROR_PNG = 5;

// The site of the code 3 that pdf_Save records when it may not replace a file
// that has the target's name (pdf_SetReplaceExisting).
inline constexpr int64_t PDF_SITE_SAVE_FILE_EXISTS = 1189;
// The site of the code 4 that pdf_Save records when the file of an image
// added by pdf_ImageFromFile has changed since (pdf_GetErrorFile names it).
inline constexpr int64_t PDF_SITE_SAVE_IMAGE_CHANGED = 1213;

int pdf_Reset();
int pdf_Create(int orientation, const std::string& pageFormat, int unit);
int pdf_SetDisplayMode(int zoomMode, int layoutMode);
int pdf_SetTitle(const std::string& text);
int pdf_SetAuthor(const std::string& text);
int pdf_SetCreator(const std::string& text);
int pdf_SetFont(const std::string& name, int64_t size);
int pdf_AddPage(int orientation, const std::string& pageFormat);
int pdf_ImageFromMem(const std::string& name, int kind, int colour, const uint8_t* data,
                     int64_t dataLength, float pixelWidth, float pixelHeight, float x, float y,
                     float width, float height);
// The same for JPEG data (kind 1) that is length bytes of the file at path
// from offset; a length below 0 takes the file to its end. The bytes go from
// file to file: the file is held open and copied by pdf_Save, which fails
// (PDF_SITE_SAVE_IMAGE_CHANGED) when its length or modification time has
// changed meanwhile. Beyond the files the process can keep open, and where
// files cannot be held, the file is read before the call returns.
int pdf_ImageFromFile(const std::string& name, int kind, int colour, const std::string& path,
                      int64_t offset, int64_t length, float pixelWidth, float pixelHeight, float x,
                      float y, float width, float height);
// pdf_ImageFromMem that also takes grey and CMYK JPEG data, data stored
// turned, and a soft mask. The extras count only when the name is new, as the
// data does. Beyond pdf_ImageFromMem's failures: code 2 for PNG data declared
// CMYK (site 1352) or an orientation outside 1..8 (site 1356); code 5 for a
// soft mask that is not 8-bit greyscale PNG data (site 1410); code 1 when
// memory for the soft mask (site 1411) or the colour profile (site 1412)
// fails.
int pdf_ImageFromMemEx(const std::string& name, int kind, int colour, const uint8_t* data,
                       int64_t dataLength, float pixelWidth, float pixelHeight, float x, float y,
                       float width, float height, const PdfImageExtras& extras);
// pdf_ImageFromFile with the extras of pdf_ImageFromMemEx.
int pdf_ImageFromFileEx(const std::string& name, int kind, int colour, const std::string& path,
                        int64_t offset, int64_t length, float pixelWidth, float pixelHeight,
                        float x, float y, float width, float height, const PdfImageExtras& extras);
#ifdef DUZERE_PDF_POSIX_FILES
// pdf_ImageFromFileEx with the JPEG data in file, which the caller opened and
// checked: the writer holds it until the save and never opens the path again,
// so the bytes copied are the bytes that were checked. The save fails
// (PDF_SITE_SAVE_IMAGE_CHANGED) when the file is no longer as it was checked.
int pdf_ImageFromHeldFileEx(const std::string& name, int kind, int colour,
                            std::unique_ptr<PdfHeldFile> file, float pixelWidth, float pixelHeight,
                            float x, float y, float width, float height,
                            const PdfImageExtras& extras);
#endif
// Gives the current page an entry in the document's outline, titled `title`
// (UTF-8); the entries follow the order of their pages. A second call on a
// page replaces its title. Code 2 without a page (site 1520), code 1 when
// memory fails (site 1521).
int pdf_AddBookmark(const std::string& title);
// One recognised word of a page's text layer: its text (UTF-8) and its box in
// user units, from the page's top-left corner as the image calls place images.
struct PdfWord {
    std::string text;
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
    // The last word of its line: no space follows it.
    bool endsLine = false;
};
// Gives the current page an invisible text layer: each word drawn in text
// render mode 3 (neither filled nor stroked) over its box, scaled
// horizontally to the box's width with the box's height as its font size, in
// the order given; between two words of a line a space fills the gap, so that
// readers that extract text see the words apart. The page looks as it did.
// The font, written once per document, has empty glyphs and a ToUnicode map
// of every character used. Words without a character or without a positive,
// finite box are left out; a second call on a page replaces its layer. Code 2
// without a page (site 1530), code 1 when memory fails (site 1531).
int pdf_AddWordLayer(const std::vector<PdfWord>& words);
int pdf_SetXY(float x, float y);
int pdf_Cell(float width, float height, const std::string& text, int border, int alignment);
float pdf_GetStringWidth(const std::string& text);
int pdf_Save(const std::string& path);
int64_t pdf_GetErrorCode();
std::string pdf_GetErrorMessage();
// The system's error number (errno) behind the recorded file creation or file
// I/O error; 0 when there is none or it is not known.
int pdf_LastSystemError();
// The image file behind the recorded error, when it is about one; else empty.
std::string pdf_GetErrorFile();
int64_t pdf_GetErrorSite();
float pdf_PointsToMillimetres(int64_t points);
float pdf_MillimetresToPoints(float millimetres);

// Names the folder the PDF will be saved in, before the first image. From then
// on image data goes to a file without a name in that folder as it is added,
// instead of waiting in memory for pdf_Save; the file vanishes with the
// document. Where no such file can be made the data stays in memory. Returns 0.
int pdf_SetSpoolFolder(const std::string& folder);

// 1 (the default after pdf_Reset): pdf_Save replaces a file of the target's
// name. 0: pdf_Save leaves such a file as it is and fails with code 3 at site
// PDF_SITE_SAVE_FILE_EXISTS, also when the file appears while it writes.
// Returns 0.
int pdf_SetReplaceExisting(int replace);

// Removes the temporary files that have a name at this moment, for a signal
// handler that is about to end the process; safe to call from one. The
// writer's other temporary files have no name and go with the process.
void pdf_RemoveTemporaryFiles();
