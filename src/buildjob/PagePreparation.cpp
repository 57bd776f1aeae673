#include "buildjob/PagePreparation.h"

#include "imaging/ImagePreparation.h"
#include "imaging/ImageStructureCheck.h"
#include "imaging/MemoryBudget.h"

#include <QFileInfo>
#include <algorithm>
#include <array>

int JpegQualityForSetting(int64_t jpgQuality) {
    static constexpr std::array<int, 10> qualities = {30, 40, 50, 60, 70, 80, 85, 90, 95, 100};
    const int64_t step = std::clamp<int64_t>(jpgQuality, 1, 10);
    return qualities[static_cast<size_t>(step - 1)];
}

namespace {

PreparedPage Outcome(PreparedPage page, PreparedOutcome outcome, int status = 0) {
    page.outcome = outcome;
    page.imagingStatus = status;
    page.data.clear();
    return page;
}

// About the bytes that making the page takes at its peak: the decoded image,
// its 24-bit copy (a 32-bit image is converted in its own memory), the reduced
// copy and the encoded data.
int64_t PreparationBytes(const imaging::ImageBitmap& bitmap, int64_t pageWidth, int64_t pageHeight,
                         bool png) {
    const int64_t decoded = imaging::DecodedImageBytes(bitmap);
    const int64_t pixels = int64_t(bitmap.width()) * bitmap.height();
    const int64_t rgb = decoded == pixels * 4 ? 0 : pixels * 3;
    const int64_t pagePixels = pageWidth * pageHeight;
    const int64_t scaled = pagePixels == pixels ? 0 : pagePixels * 3;
    const int64_t encoded = png ? pagePixels * 3 : pagePixels;
    return decoded + rgb + scaled + encoded;
}

} // namespace

PreparedPage PreparePageImage(const QString& path, const PageImageOptions& options) {
    using namespace imaging;
    PreparedPage page;
    const QFileInfo info(path);
    if (!info.exists()) {
        return Outcome(std::move(page), PreparedOutcome::Missing);
    }
    page.sourceSize = info.size();

    const std::string encodedPath = path.toStdString();
    ImageBitmap bitmap;
    int status = LoadImageFile(encodedPath, bitmap);
    if (status == IMAGING_UNKNOWN_FORMAT || status == IMAGING_INVALID_PARAMETER) {
        return Outcome(std::move(page), PreparedOutcome::SkippedUnsupported);
    }
    if (status != IMAGING_OK) {
        return Outcome(std::move(page), PreparedOutcome::ImagingError, status);
    }
    const int width = bitmap.width();
    const int height = bitmap.height();

    if (options.jpegPassThrough && bitmap.isJpeg()) {
        // Only a JPEG of three 8-bit colour components can be declared as the
        // PDF's RGB image; grey and CMYK ones are not converted behind the
        // user's back.
        if (!bitmap.isJpegRgb24()) {
            return Outcome(std::move(page), PreparedOutcome::SkippedUnsupported);
        }
        bitmap.release();
        if (!LoadFileToMemory(encodedPath, page.data)) {
            return Outcome(std::move(page), PreparedOutcome::SkippedJpegNotStored);
        }
        // Its pixels are never decoded, but a file that ends early or whose
        // segments run past its end would make a page that no reader shows.
        if (!IsCompleteJpeg(page.data.data(), page.data.size())) {
            return Outcome(std::move(page), PreparedOutcome::SkippedUnsupported);
        }
        page.outcome = PreparedOutcome::Ready;
        page.kind = 1;
        page.width = static_cast<float>(width);
        page.height = static_cast<float>(height);
        return page;
    }

    if (bitmap.exceedsPixelLimit()) {
        return Outcome(std::move(page), PreparedOutcome::SkippedTooLarge);
    }

    int pageWidth = width;
    int pageHeight = height;
    const bool scaled = options.imageScaling < 100 && width > options.resizeOnlyIfWider;
    if (scaled) {
        const double factor = static_cast<double>(options.imageScaling) / 100.0;
        // A side reduced below one pixel keeps one: no image may vanish.
        pageWidth = std::max(1, static_cast<int>(width * factor));
        pageHeight = std::max(1, static_cast<int>(height * factor));
    }
    // A JPEG cannot be that large; its pixels go in losslessly instead.
    const bool tooLargeForJpeg = options.jpegCompression && (pageWidth > IMAGING_JPEG_MAX_SIDE ||
                                                             pageHeight > IMAGING_JPEG_MAX_SIDE);
    const bool png = !options.jpegCompression || tooLargeForJpeg;
    // Memory the system has not got is refused before it is asked for: with
    // overcommitted memory the request could succeed and the process be ended
    // when the pages are touched.
    if (PreparationBytes(bitmap, pageWidth, pageHeight, png) > MemoryAvailableForImages()) {
        return Outcome(std::move(page), PreparedOutcome::ImagingError, IMAGING_OUT_OF_MEMORY);
    }

    status = RedrawImage24(bitmap, 24);
    if (status == IMAGING_PLATFORM_ERROR) {
        return Outcome(std::move(page), PreparedOutcome::SkippedUnsupported);
    }
    if (status != IMAGING_OK) {
        return Outcome(std::move(page), PreparedOutcome::ImagingError, status);
    }
    if (scaled) {
        status = ScaleImage(bitmap, pageWidth, pageHeight);
        if (status != IMAGING_OK) {
            return Outcome(std::move(page), PreparedOutcome::ImagingError, status);
        }
    }

    if (!png) {
        page.kind = 1;
        status = EncodeJpeg(bitmap, options.jpegQuality, page.data);
    } else {
        page.kind = 2;
        status = EncodePng(bitmap, 24, page.data);
    }
    bitmap.release();
    if (status != IMAGING_OK) {
        return Outcome(std::move(page), PreparedOutcome::ImagingError, status);
    }
    page.outcome = PreparedOutcome::Ready;
    page.width = static_cast<float>(pageWidth);
    page.height = static_cast<float>(pageHeight);
    if (tooLargeForJpeg) {
        page.logNote = QString::fromLatin1(kTooLargeForJpegNote);
    }
    return page;
}
