#pragma once

#include "settings/Settings.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <string>

// Where each image goes on its page. Everything is computed in points as 32-bit
// floats, one image pixel counting as one point, origin at the top-left corner
// of the page and y growing downwards; the PDF writer is spoken to in
// millimetres.

inline constexpr int64_t kPaperless = 5;

// Height of the header or footer cell and of each of the two bands kept free
// for it on a page, in millimetres.
inline constexpr float kHeaderBandMillimetres = 10.0f;

// The largest PageMargin, in millimetres (the upper bound of its key): the
// smallest paper side less two margins and two bands still leaves 90 mm.
inline constexpr int64_t kMaxPageMargin = 50;

// The fatal report of a placement that cannot be: a fitted image wider than
// its page.
inline constexpr char kPlacementErrorProcedure[] = "BuildPdf";
inline constexpr char kPlacementErrorMessage[] = "Internal error!";
inline constexpr int kPlacementErrorSite = 2932;

struct PageSize {
    float width = 0.0f;
    float height = 0.0f;
};

// The page format text of a PaperFormat setting, width before height in points:
// 1 "595.28,841.89" (A4), 2 "841.89,1190.55" (A3), 3 "612.00,792.00" (Letter),
// 4 "612.00,1008.00" (Legal); empty for Paperless and any other value.
std::string PaperFormatText(int64_t paperFormat);

// 1 (portrait) when PaperOrientation is 1, else 2 (landscape).
int PageOrientation(const Settings& settings);

// The two numbers with two decimals and a point, joined by ",": the width
// first for orientation 1, the height first for orientation 2 (the writer
// swaps the numbers of a landscape page back).
std::string MakePageSizeString(float width, float height, int orientation);

// The first two comma-separated fields of a page format text as numbers; a
// field that is not a number reads as 0.
PageSize ParsePageSize(const std::string& text);

struct PagePlacement {
    bool paperless = false;
    // The arguments for pdf_AddPage: the document's own orientation and format
    // (-1 and "") on paper, the image's size on a Paperless page.
    int addPageOrientation = -1;
    std::string addPageFormat;

    float pageWidth = 0.0f; // after the orientation swap
    float pageHeight = 0.0f;
    // The PageMargin of a paper page, in millimetres and in points; 0 on a
    // Paperless page.
    float marginMillimetres = 0.0f;
    float margin = 0.0f;
    float usableWidth = 0.0f;  // page width less the two margins
    float usableHeight = 0.0f; // page height less the margins and the header bands, if any
    float drawWidth = 0.0f;
    float drawHeight = 0.0f;
    float left = 0.0f;
    float top = 0.0f;
};

// Decides the page and the drawn rectangle of an image of imageWidth x
// imageHeight points from PaperFormat, PaperOrientation, PageMargin,
// DisplayHeader, EnlargeToFit and KeepAspect. On paper the margins come off the
// page first, then the header bands; the image is fitted to and centred on
// what is left. A PaperFormat outside 1 to 4 is Paperless, which has no
// margins.
// Nothing is returned when the placement cannot be made: an image without a
// positive, finite size, or a fitted image wider than the page beyond float
// rounding. The build must then stop with kPlacementErrorMessage.
std::optional<PagePlacement> PlaceImage(const Settings& settings, float imageWidth,
                                        float imageHeight);

// The text of the header or footer line by HeaderDisplayWhat: 1 the file name,
// 2 the full path, anything else nothing.
QString HeaderLineText(int64_t displayWhat, const QString& name, const QString& path);

// The rectangle arguments of pdf_ImageFromMem, in millimetres: each point value
// rounded to a whole point, then converted by the writer.
struct ImageRectMillimetres {
    float imageWidth = 0.0f;
    float imageHeight = 0.0f;
    float left = 0.0f;
    float top = 0.0f;
    float drawWidth = 0.0f;
    float drawHeight = 0.0f;
};
ImageRectMillimetres PlacementInMillimetres(const PagePlacement& placement, float imageWidth,
                                            float imageHeight);

// Adds the page that `placement` describes; returns the writer's result.
int AddPlacedPage(const PagePlacement& placement);

// Draws the header or footer line of the current page with pdf_SetXY and
// pdf_Cell, after its image: in the top or the bottom band inside the margins
// by HeaderDisplayWhere, aligned by HeaderDisplayAlign within the margins. Does nothing (and
// returns 0) when DisplayHeader is off or the page is Paperless; otherwise returns the first
// non-zero result of the writer, or 0.
int DrawHeaderLine(const Settings& settings, const PagePlacement& placement, const QString& name,
                   const QString& path);
