#pragma once

#include "buildjob/PagePlan.h"
#include "ocr/TextRecognition.h"
#include "pdfwriter/PdfFiles.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

// What one list item becomes before it goes onto its page: decided and encoded
// from the file alone, with no state shared with the page assembly, so that
// several items can be prepared ahead of it on worker threads.

enum class PreparedOutcome {
    Ready,
    Missing,              // the file is not there
    SkippedUnsupported,   // not an image, or damaged pixels
    SkippedJpegNotStored, // the JPEG file could not be read whole
    SkippedTooLarge,      // beyond the imaging layer's pixel limit
    // A 12-bit JPEG, which the system's libjpeg cannot decode.
    SkippedUndecodableJpeg,
    // A HEIC or AVIF file whose decoder this system's libheif lacks.
    SkippedNoHeicDecoder,
    SkippedNoAvifDecoder,
    ImagingError, // any other status of the imaging layer
};

// The note of the log line of a page stored losslessly because a JPEG cannot
// be that large.
inline constexpr char kTooLargeForJpegNote[] = "stored as PNG, too large for JPG";

// The note of the log line of a JPEG that went in as it is stored because its
// re-encoded data came out larger than the file (KeepSmallerJpeg).
inline constexpr char kKeptSmallerJpegNote[] = "kept as stored, smaller than re-encoded";

// The note of the log line of a page the user turned or mirrored: "turned
// 90°", "mirrored", "mirrored, turned 270°"; empty for neither.
QString TurnNote(int turn, bool mirror);

struct PreparedPage {
    PreparedOutcome outcome = PreparedOutcome::Missing;
    int imagingStatus = 0; // for ImagingError
    int kind = 0;          // 1 JPEG data, 2 PNG data
    std::vector<uint8_t> data;
#ifdef DUZERE_PDF_POSIX_FILES
    // A JPEG that goes in as it is stored, when its data stays in its file:
    // that file, open, as it was when it was checked.
    std::unique_ptr<PdfHeldFile> heldFile;
    // The file as it was before it was read: a file not so any more at its
    // page's turn has changed since.
    PdfFileState sourceState;
#endif
    float width = 0.0f; // pixels as they go into the PDF, one pixel one point
    float height = 0.0f;
    int64_t sourceSize = -1; // bytes of the file

    // What only the writer's extended image call takes.
    // Of the data: 1 RGB, 2 palette (PNG only), 3 grey, 4 CMYK (JPEG only).
    int colour = 1;
    bool invertedInks = false;  // CMYK JPEG data with inverted inks
    bool rgbComponents = false; // JPEG data whose three components hold RGB, not YCbCr
    // The EXIF orientation of data passed through as it is stored; width and
    // height above are the upright picture's, dataWidth and dataHeight the
    // data's own (exchanged for 5 to 8).
    int orientation = 1;
    float dataWidth = 0.0f;
    float dataHeight = 0.0f;
    std::vector<uint8_t> softMask; // PNG data of the alpha; empty for none
    // The ICC profile of the file that the data's colours are in; empty for
    // none (and for plain sRGB). A profile left out says why, for the log.
    std::vector<uint8_t> colourProfile;
    QString colourProfileProblem;

    // The data is the whole file at the item's path, held open for the writer.
    bool dataInFile() const {
#ifdef DUZERE_PDF_POSIX_FILES
        return heldFile != nullptr;
#else
        return false;
#endif
    }
    // The page needs more than the plain image calls take.
    bool needsExtras() const {
        return colour != 1 || rgbComponents || orientation != 1 || !softMask.empty() ||
               !colourProfile.empty();
    }
    QString logNote; // added to the page's log line; empty for none
    // The words of the page's text, in reading order, their boxes fractions
    // of the upright picture; and what the recognition tells the log
    // ("turned upright by its text, 90°; OCR: 212 words"), empty without it.
    std::vector<ocr::RecognisedWord> words;
    QString textNote;
    // How the page was made: its plan's route, or the route it fell back to
    // (a PNG whose file rules out what its header allowed is redrawn).
    PageRoute route = PageRoute::Unplanned;
};

// The encoder quality of the JpgQuality setting 1..10.
int JpegQualityForSetting(int64_t jpgQuality);

// The page of the file at path; for a multi-page TIFF, its page `page` (0 for
// the first).
PreparedPage PreparePageImage(const QString& path, const PageImageOptions& options, int page = 0);

// The same for a file of which checked tells what was found when it was added:
// a file still in that state is prepared from it, its header not read again
// and, passed through, its structure not walked again. A file in another state
// is prepared as above.
PreparedPage PreparePageImage(const QString& path, const imaging::CheckedImageFile& checked,
                              const PageImageOptions& options, int page = 0);
