#pragma once

#include "imaging/CheckedImageFile.h"
#include "imaging/ImageBitmap.h"

#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>

// How one file becomes its page, decided once from the facts of its header:
// the cost estimate that orders the work and the preparation that does it
// both read this plan, so that they can never tell two stories.

struct PageImageOptions {
    bool jpegPassThrough = false; // JPEG files go in unchanged when they can
    // A JPEG that goes in unchanged stays in its file, for the writer to copy
    // from file to file; else it is read into data.
    bool jpegPassThroughByFile = false;
    int64_t imageScaling = 100; // percent; 100 keeps the size
    int64_t resizeOnlyIfWider = 0;
    bool jpegCompression = true;   // else lossless PNG data
    int jpegQuality = 90;          // encoder quality, 1..100
    bool applyOrientation = false; // photos are turned upright by their EXIF orientation
    int transparencyMode = 1;      // 1 black, 2 on white, 3 kept as a soft mask
    bool colourProfiles = false;   // pages keep their files' colour profiles
    // A JPEG re-encoded at its own size and turn goes in as it is stored when
    // that is smaller than its re-encoded data.
    bool keepSmallerJpeg = false;
    // The page's own turn by the user: mirrored left to right, then turned
    // clockwise by turn degrees, on top of the photo's own orientation.
    int turn = 0;
    bool mirror = false;
    // The page's text is recognised for an invisible text layer, in these
    // languages ("eng+deu"); with ocrTurnUpright a page of text on its side
    // or upside down is turned upright when its photo has no orientation of
    // its own.
    bool recogniseText = false;
    QString ocrLanguages = QStringLiteral("eng");
    bool ocrTurnUpright = false;
    // The paper the pages are printed on, in points as the page's orientation
    // turns it; none (0) for Paperless pages. Images fitted onto paper are
    // recognised at a resolution on it of at least kLeastRecognitionDpi.
    float paperWidth = 0;
    float paperHeight = 0;
    bool enlargeToFit = false;
    // Polled while text is recognised: true stops it within the page.
    std::function<bool()> cancelled;
    // Set by the preparation, not the caller: the quarter turns clockwise
    // (0, 90, 180, 270) by which the page's text turns it upright.
    int uprightTurnByText = 0;
};

// The orientation the page's picture is turned by: the file's own when
// applyOrientation, composed with the page's turn and mirror, then with the
// turn its text asked for.
int AppliedOrientation(int fileOrientation, const PageImageOptions& options);

// The resolution on its paper below which a page's image is enlarged for
// text recognition (only for that).
inline constexpr int kLeastRecognitionDpi = 300;
// The most pixels text is recognised in: larger images are reduced for it.
inline constexpr int64_t kMostRecognitionPixels = 40'000'000;

struct RecognitionScale {
    QSize size;          // the image text is recognised in
    int dotsPerInch = 0; // its resolution on the page, as the engine is told
};

// The size and resolution of text recognition of an upright picture of width
// x height pixels.
RecognitionScale RecognitionScaleOf(int width, int height, const PageImageOptions& options);

// Whether an image this wide (upright) is scaled down on its page.
bool ScalesImage(int width, const PageImageOptions& options);

// Whether the page of a JPEG of this size and orientation (as applied) is
// re-encoded with its rows going straight from the decoder to the encoder:
// it is neither passed through, scaled, turned nor too large for JPEG.
bool ReencodesJpegRowByRow(int width, int height, int orientation, const PageImageOptions& options);

// Whether the page of a JPEG, scaled to this size and not turned, is reduced
// with its rows going straight from the decoder to the reduction, and the
// reduced image encoded as JPEG.
bool ScalesJpegRowByRow(int pageWidth, int pageHeight, int orientation,
                        const PageImageOptions& options);

enum class PageRoute {
    Unplanned,          // the header cannot be read: the preparation names the reason
    TooLarge,           // beyond the imaging layer's pixel limit
    JpegAsStored,       // the JPEG file's bytes go in unchanged
    PngAsStored,        // a lossless page of the PNG file's compressed pixels as stored
    JpegRowByRow,       // a JPEG re-encoded with its rows going straight to the encoder
    JpegScaledRowByRow, // a JPEG reduced with its rows going straight to the reduction
    Redrawn,            // decoded whole, redrawn (turned, scaled) and encoded as JPEG
    RedrawnLossless,    // the same, encoded losslessly (by choice, or too large for JPEG)
};

// What the cost estimate knows of work before it starts.
struct PreparationCost {
    // About the bytes at the peak of the work, which also rank the pages.
    int64_t bytes = 0;
    // The page's compression falls into parts that every thread can take on
    // (concurrency/Parts.h): a few such pages at a time keep all threads
    // busy, and more would only hold their pixels in memory meanwhile.
    bool inParts = false;
};

// The header facts a plan is made of.
struct PlannedImage {
    imaging::ImageFormat format = imaging::ImageFormat::None;
    int width = 0; // as stored
    int height = 0;
    int orientation = 1; // the file's own
    bool jpegStorable = false;
    bool pngStorable = false;
    int64_t fileSize = 0;
};

PlannedImage PlannedImageOf(const imaging::ImageHeader& header, int64_t fileSize);
PlannedImage PlannedImageOf(const imaging::ImageBitmap& bitmap, int64_t fileSize);

struct PagePlan {
    PageRoute route = PageRoute::Unplanned;
    int orientation = 1; // as applied
    int width = 0;       // the upright picture
    int height = 0;
    int pageWidth = 0; // the picture as it goes into the PDF, scaled or not
    int pageHeight = 0;
    bool scaled = false;
    bool tooLargeForJpeg = false; // lossless only because a JPEG cannot be that large
    PreparationCost cost;
};

PagePlan PlanPage(const PlannedImage& image, const PageImageOptions& options);

// The plan of the file at path (of its page `page`, for a multi-page TIFF),
// from its header alone; Unplanned (and no cost) for a file whose header
// cannot be read.
PagePlan PlanPageOfFile(const QString& path, const PageImageOptions& options, int page = 0);

// The same from what was checked of the file when it was added, while the file
// is still in that state (what was checked is of its first page); else from
// its header, as above.
PagePlan PlanPageOfFile(const QString& path, const imaging::CheckedImageFile& checked,
                        const PageImageOptions& options, int page = 0);
