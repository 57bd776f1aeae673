#include "buildjob/PagePreparation.h"

#include "imaging/ImagePreparation.h"

#include <QFile>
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
        if (options.jpegPassThroughByFile) {
            // Checked as it would be read: a readable file that has a size.
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly) || file.isSequential() || file.size() <= 0) {
                return Outcome(std::move(page), PreparedOutcome::SkippedJpegNotStored);
            }
            page.dataInFile = true;
        } else if (!LoadFileToMemory(encodedPath, page.data)) {
            return Outcome(std::move(page), PreparedOutcome::SkippedJpegNotStored);
        }
        page.outcome = PreparedOutcome::Ready;
        page.kind = 1;
        page.width = static_cast<float>(width);
        page.height = static_cast<float>(height);
        return page;
    }

    status = RedrawImage24(bitmap, 24);
    if (status == IMAGING_PLATFORM_ERROR) {
        return Outcome(std::move(page), PreparedOutcome::SkippedUnsupported);
    }
    if (status != IMAGING_OK) {
        return Outcome(std::move(page), PreparedOutcome::ImagingError, status);
    }

    int pageWidth = width;
    int pageHeight = height;
    if (options.imageScaling < 100 && width > options.resizeOnlyIfWider) {
        const double factor = static_cast<double>(options.imageScaling) / 100.0;
        // A side reduced below one pixel keeps one: no image may vanish.
        pageWidth = std::max(1, static_cast<int>(width * factor));
        pageHeight = std::max(1, static_cast<int>(height * factor));
        status = ScaleImage(bitmap, pageWidth, pageHeight);
        if (status != IMAGING_OK) {
            return Outcome(std::move(page), PreparedOutcome::ImagingError, status);
        }
    }

    if (options.jpegCompression) {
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
    return page;
}
