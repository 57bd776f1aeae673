#pragma once

#include <QString>
#include <cstdint>
#include <vector>

// What one list item becomes before it goes onto its page: decided and encoded
// from the file alone, with no state shared with the page assembly, so that
// several items can be prepared ahead of it on worker threads.

struct PageImageOptions {
    bool jpegPassThrough = false; // JPEG files go in unchanged when they can
    int64_t imageScaling = 100;   // percent; 100 keeps the size
    int64_t resizeOnlyIfWider = 0;
    bool jpegCompression = true; // else lossless PNG data
    int jpegQuality = 90;        // encoder quality, 1..100
};

enum class PreparedOutcome {
    Ready,
    Missing,              // the file is not there
    SkippedUnsupported,   // not an image, or a JPEG that cannot pass unchanged
    SkippedJpegNotStored, // the JPEG file could not be read whole
    SkippedTooLarge,      // beyond the imaging layer's pixel limit
    ImagingError,         // any other status of the imaging layer
};

// The note of the log line of a page stored losslessly because a JPEG cannot
// be that large.
inline constexpr char kTooLargeForJpegNote[] = "stored as PNG, too large for JPG";

struct PreparedPage {
    PreparedOutcome outcome = PreparedOutcome::Missing;
    int imagingStatus = 0; // for ImagingError
    int kind = 0;          // 1 JPEG data, 2 PNG data
    std::vector<uint8_t> data;
    float width = 0.0f; // pixels as they go into the PDF, one pixel one point
    float height = 0.0f;
    int64_t sourceSize = -1; // bytes of the file
    QString logNote;         // added to the page's log line; empty for none
};

// The encoder quality of the JpgQuality setting 1..10.
int JpegQualityForSetting(int64_t jpgQuality);

PreparedPage PreparePageImage(const QString& path, const PageImageOptions& options);
