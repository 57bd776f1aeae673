#include "buildjob/PageGeometry.h"

#include "pdfwriter/PdfWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

namespace {

std::string TwoDecimals(float value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                      std::chars_format::fixed, 2);
    return std::string(buffer, result.ptr);
}

float ParseNumber(std::string_view field) {
    while (!field.empty() && field.front() == ' ') {
        field.remove_prefix(1);
    }
    float value = 0.0f;
    const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
    return result.ec == std::errc() ? value : 0.0f;
}

// The writer takes whole points; ties go away from zero.
int64_t WholePoints(float points) {
    return static_cast<int64_t>(std::lround(points));
}

bool IsPaperFormat(int64_t paperFormat) {
    return paperFormat >= 1 && paperFormat <= 4;
}

// Far above the rounding error of two float divisions, far below any real
// overflow of the page.
constexpr float kFitTolerance = 1e-5f;

} // namespace

std::string PaperFormatText(int64_t paperFormat) {
    switch (paperFormat) {
    case 1:
        return "595.28,841.89";
    case 2:
        return "841.89,1190.55";
    case 3:
        return "612.00,792.00";
    case 4:
        return "612.00,1008.00";
    default:
        return {};
    }
}

int PageOrientation(const Settings& settings) {
    return settings.PaperOrientation == 1 ? 1 : 2;
}

std::string MakePageSizeString(float width, float height, int orientation) {
    if (orientation == 2) {
        std::swap(width, height);
    }
    return TwoDecimals(width) + "," + TwoDecimals(height);
}

PageSize ParsePageSize(const std::string& text) {
    const std::string_view all(text);
    const size_t comma = all.find(',');
    PageSize size;
    size.width = ParseNumber(all.substr(0, comma));
    if (comma != std::string_view::npos) {
        const std::string_view rest = all.substr(comma + 1);
        size.height = ParseNumber(rest.substr(0, rest.find(',')));
    }
    return size;
}

std::optional<PagePlacement> PlaceImage(const Settings& settings, float imageWidth,
                                        float imageHeight) {
    if (!(imageWidth > 0.0f && imageHeight > 0.0f) || std::isinf(imageWidth) ||
        std::isinf(imageHeight)) {
        return std::nullopt;
    }
    PagePlacement p;
    const int orientation = PageOrientation(settings);

    if (!IsPaperFormat(settings.PaperFormat)) {
        // The page takes the image's size and the image fills it; there is no
        // room for a header here.
        p.paperless = true;
        p.addPageOrientation = orientation;
        p.addPageFormat = MakePageSizeString(imageWidth, imageHeight, orientation);
        p.pageWidth = imageWidth;
        p.pageHeight = imageHeight;
        p.usableWidth = imageWidth;
        p.usableHeight = imageHeight;
        p.drawWidth = imageWidth;
        p.drawHeight = imageHeight;
        return p;
    }

    const PageSize format = ParsePageSize(PaperFormatText(settings.PaperFormat));
    p.pageWidth = format.width;
    p.pageHeight = format.height;
    // Decided like the document's own orientation, so that the placement always
    // matches the page the writer makes.
    if (orientation == 2) {
        std::swap(p.pageWidth, p.pageHeight);
    }
    // The range of the setting leaves room on every paper format; a value from
    // elsewhere is held to it.
    p.marginMillimetres =
        static_cast<float>(std::clamp<int64_t>(settings.PageMargin, 0, kMaxPageMargin));
    p.margin = pdf_MillimetresToPoints(p.marginMillimetres);
    // Without a margin every sum below is the one of a page without the
    // setting, to the last bit.
    p.usableWidth = p.pageWidth - p.margin * 2.0f;
    const float heightInsideMargins = p.pageHeight - p.margin * 2.0f;
    const bool header = settings.DisplayHeader != 0;
    const float band = pdf_MillimetresToPoints(kHeaderBandMillimetres);
    p.usableHeight = header ? heightInsideMargins - band * 2.0f : heightInsideMargins;

    const bool enlarge = settings.EnlargeToFit != 0;
    const bool keepAspect = settings.KeepAspect != 0;
    if (p.usableWidth > imageWidth && p.usableHeight > imageHeight && !enlarge) {
        p.drawWidth = imageWidth;
        p.drawHeight = imageHeight;
    } else if (!keepAspect && enlarge) {
        p.drawWidth = p.usableWidth;
        p.drawHeight = p.usableHeight;
    } else {
        p.drawWidth = p.usableWidth;
        p.drawHeight = imageHeight / (imageWidth / p.usableWidth);
        if (p.usableHeight < p.drawHeight) {
            p.drawHeight = p.usableHeight;
            p.drawWidth = imageWidth / (imageHeight / p.usableHeight);
            // The fitted width cannot exceed the usable width, but the float
            // quotients can land a few units in the last place above it (a
            // 1241 x 1606 image on Letter does). That is rounding, not an error.
            if (p.usableWidth < p.drawWidth) {
                if (p.drawWidth > p.usableWidth * (1.0f + kFitTolerance)) {
                    return std::nullopt;
                }
                p.drawWidth = p.usableWidth;
            }
        }
    }

    p.left = p.margin + (p.usableWidth - p.drawWidth) / 2.0f;
    p.top = (p.usableHeight - p.drawHeight) / 2.0f;
    if (header) {
        p.top = p.top + band;
    }
    p.top = p.top + p.margin;
    return p;
}

QString HeaderLineText(int64_t displayWhat, const QString& name, const QString& path) {
    switch (displayWhat) {
    case 1:
        return name;
    case 2:
        return path;
    default:
        return {};
    }
}

ImageRectMillimetres PlacementInMillimetres(const PagePlacement& placement, float imageWidth,
                                            float imageHeight) {
    ImageRectMillimetres mm;
    mm.imageWidth = pdf_PointsToMillimetres(WholePoints(imageWidth));
    mm.imageHeight = pdf_PointsToMillimetres(WholePoints(imageHeight));
    mm.left = pdf_PointsToMillimetres(WholePoints(placement.left));
    mm.top = pdf_PointsToMillimetres(WholePoints(placement.top));
    mm.drawWidth = pdf_PointsToMillimetres(WholePoints(placement.drawWidth));
    mm.drawHeight = pdf_PointsToMillimetres(WholePoints(placement.drawHeight));
    return mm;
}

int AddPlacedPage(const PagePlacement& placement) {
    return pdf_AddPage(placement.addPageOrientation, placement.addPageFormat);
}

int DrawHeaderLine(const Settings& settings, const PagePlacement& placement, const QString& name,
                   const QString& path) {
    if (settings.DisplayHeader == 0 || placement.paperless) {
        return 0;
    }
    const std::string text =
        HeaderLineText(settings.HeaderDisplayWhat, name, path).toUtf8().toStdString();
    // The header starts at the top margin, the footer one band below the end
    // of the usable height.
    const float margin = placement.marginMillimetres;
    const float y = settings.HeaderDisplayWhere == 1
                        ? margin
                        : margin + pdf_PointsToMillimetres(WholePoints(placement.usableHeight)) +
                              kHeaderBandMillimetres;
    if (const int result = pdf_SetXY(margin, y); result != 0) {
        return result;
    }
    return pdf_Cell(pdf_PointsToMillimetres(WholePoints(placement.usableWidth)),
                    kHeaderBandMillimetres, text, 0, static_cast<int>(settings.HeaderDisplayAlign));
}
