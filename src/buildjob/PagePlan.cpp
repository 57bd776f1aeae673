#include "buildjob/PagePlan.h"

#include "imaging/ExifOrientation.h"
#include "imaging/ImageFileOpen.h"
#include "imaging/ImageFileReader.h"
#include "imaging/ImagingStatus.h"
#include "imaging/PngEncoder.h"
#include "imaging/Transparency.h"
#include "imaging/UprightImage.h"
#include "ocr/TextRecognition.h"

#include <QFile>
#include <algorithm>
#include <cmath>

bool ScalesImage(int width, const PageImageOptions& options) {
    return options.imageScaling < 100 && width > options.resizeOnlyIfWider;
}

int AppliedOrientation(int fileOrientation, const PageImageOptions& options) {
    const int own = imaging::ComposeOrientation(
        options.applyOrientation ? fileOrientation : imaging::kUprightOrientation, options.turn,
        options.mirror);
    // A page turned upright by its text turns further by what its text showed.
    return imaging::ComposeOrientation(own, options.uprightTurnByText, false);
}

namespace {

// The rows of a JPEG can go from its decoder to the next step when it keeps
// its turn and becomes JPEG data. An unknown transparency mode is refused by
// the whole-image way.
bool StreamsJpegRows(int width, int height, int orientation, const PageImageOptions& options) {
    using namespace imaging;
    const bool knownTransparencyMode = options.transparencyMode == TRANSPARENCY_BLACK ||
                                       options.transparencyMode == TRANSPARENCY_WHITE ||
                                       options.transparencyMode == TRANSPARENCY_KEPT;
    return options.jpegCompression && orientation == 1 && knownTransparencyMode &&
           width <= IMAGING_JPEG_MAX_SIDE && height <= IMAGING_JPEG_MAX_SIDE;
}

} // namespace

bool ReencodesJpegRowByRow(int width, int height, int orientation,
                           const PageImageOptions& options) {
    return !ScalesImage(width, options) && StreamsJpegRows(width, height, orientation, options);
}

bool ScalesJpegRowByRow(int pageWidth, int pageHeight, int orientation,
                        const PageImageOptions& options) {
    return StreamsJpegRows(pageWidth, pageHeight, orientation, options);
}

PlannedImage PlannedImageOf(const imaging::ImageHeader& header, int64_t fileSize) {
    PlannedImage image;
    image.format = header.format;
    image.width = header.width;
    image.height = header.height;
    image.orientation = header.orientation;
    image.jpegStorable =
        imaging::IsStorableJpeg(header.format, header.jpegStorable, header.pixelFormat);
    image.pngStorable = header.format == imaging::ImageFormat::Png && header.pngStorable;
    image.fileSize = fileSize;
    return image;
}

PlannedImage PlannedImageOf(const imaging::ImageBitmap& bitmap, int64_t fileSize) {
    PlannedImage image;
    image.format = bitmap.format();
    image.width = bitmap.width();
    image.height = bitmap.height();
    image.orientation = bitmap.orientation();
    image.jpegStorable = bitmap.isJpegStorable();
    image.pngStorable = bitmap.isPngStorable();
    image.fileSize = fileSize;
    return image;
}

RecognitionScale RecognitionScaleOf(int width, int height, const PageImageOptions& options) {
    RecognitionScale scale;
    scale.size = QSize(width, height);
    if (width < 1 || height < 1) {
        return scale;
    }
    const double longSide = std::max(width, height);
    // A Paperless page is the picture itself, one pixel a point: its
    // resolution is that of the document photographed, taken to be about
    // the long side of A4, and its pixels are what there is to read.
    double dpi = std::max(70.0, longSide / 11.69);
    double factor = 1.0;
    if (options.paperWidth > 0 && options.paperHeight > 0) {
        // Points on the paper per pixel, as the image is fitted onto it.
        double fit = std::min(options.paperWidth / width, options.paperHeight / height);
        if (fit > 1.0 && !options.enlargeToFit) {
            fit = 1.0;
        }
        dpi = 72.0 / fit;
        if (dpi < kLeastRecognitionDpi) {
            factor = kLeastRecognitionDpi / dpi;
            dpi = kLeastRecognitionDpi;
        }
    }
    const double pixels = double(width) * height * factor * factor;
    if (pixels > double(kMostRecognitionPixels)) {
        const double reduction = std::sqrt(double(kMostRecognitionPixels) / pixels);
        factor *= reduction;
        dpi *= reduction;
    }
    scale.size = QSize(std::max(1, static_cast<int>(width * factor)),
                       std::max(1, static_cast<int>(height * factor)));
    scale.dotsPerInch = std::max(1, static_cast<int>(std::lround(dpi)));
    return scale;
}

namespace {

PagePlan PlanPageRoute(const PlannedImage& image, const PageImageOptions& options);

} // namespace

PagePlan PlanPage(const PlannedImage& image, const PageImageOptions& options) {
    PagePlan plan = PlanPageRoute(image, options);
    if (options.recogniseText && plan.route != PageRoute::TooLarge &&
        plan.route != PageRoute::Unplanned) {
        // The picture decoded for recognition, a grey copy in its size, and
        // the engine's own memory.
        const RecognitionScale scale = RecognitionScaleOf(plan.width, plan.height, options);
        const int64_t pixels = int64_t(plan.width) * plan.height;
        const int64_t recognised = int64_t(scale.size.width()) * scale.size.height();
        plan.cost.bytes += pixels * 3 + recognised * 3 + ocr::RecognitionBytes(recognised);
    }
    return plan;
}

namespace {

PagePlan PlanPageRoute(const PlannedImage& image, const PageImageOptions& options) {
    using namespace imaging;
    PagePlan plan;
    // The page sees the upright picture; the stored size is the data's own.
    plan.orientation = AppliedOrientation(image.orientation, options);
    const bool sideways = IsSideways(plan.orientation);
    plan.width = sideways ? image.height : image.width;
    plan.height = sideways ? image.width : image.height;
    plan.pageWidth = plan.width;
    plan.pageHeight = plan.height;
    const int64_t pixels = int64_t(image.width) * image.height;

    // A JPEG goes in as it is stored, turned by its placement alone. One the
    // PDF cannot hold (arithmetic coding) is re-encoded instead.
    if (options.jpegPassThrough && image.jpegStorable) {
        plan.route = PageRoute::JpegAsStored;
        plan.cost.bytes = image.fileSize;
        return plan;
    }
    if (ExceedsPixelLimit(image.width, image.height)) {
        plan.route = PageRoute::TooLarge;
        return plan;
    }
    plan.scaled = ScalesImage(plan.width, options);
    if (plan.scaled) {
        const double factor = static_cast<double>(options.imageScaling) / 100.0;
        // A side reduced below one pixel keeps one: no image may vanish.
        plan.pageWidth = std::max(1, static_cast<int>(plan.width * factor));
        plan.pageHeight = std::max(1, static_cast<int>(plan.height * factor));
    }
    // Lossless pages of an opaque 8-bit PNG that is neither scaled nor turned
    // take the file's compressed pixels as they are: decoding and compressing
    // them again would only cost time and, mostly, bytes. The file is read,
    // not decoded (should the rest of it rule that out, the page is redrawn
    // and costs more than counted).
    if (!options.jpegCompression && !plan.scaled && plan.orientation == 1 && image.pngStorable) {
        plan.route = PageRoute::PngAsStored;
        plan.cost.bytes = image.fileSize;
        return plan;
    }
    // A JPEG cannot be that large; its pixels go in losslessly instead.
    plan.tooLargeForJpeg = options.jpegCompression && (plan.pageWidth > IMAGING_JPEG_MAX_SIDE ||
                                                       plan.pageHeight > IMAGING_JPEG_MAX_SIDE);
    const bool png = !options.jpegCompression || plan.tooLargeForJpeg;
    // A JPEG that keeps its size and its turn is re-encoded row by row.
    if (image.format == ImageFormat::Jpeg &&
        ReencodesJpegRowByRow(plan.width, plan.height, plan.orientation, options)) {
        plan.route = PageRoute::JpegRowByRow;
        // A progressive file's coefficients at 16 bits, and the encoded data.
        plan.cost.bytes = pixels * 4;
        return plan;
    }
    // A JPEG scaled and not turned is reduced row by row.
    if (image.format == ImageFormat::Jpeg && plan.scaled &&
        ScalesJpegRowByRow(plan.pageWidth, plan.pageHeight, plan.orientation, options)) {
        plan.route = PageRoute::JpegScaledRowByRow;
        // A progressive file's coefficients, the reduced image and its data.
        const int64_t pagePixels = int64_t(plan.pageWidth) * plan.pageHeight;
        plan.cost.bytes = pixels * 4 + pagePixels * 4;
        return plan;
    }
    plan.route = png ? PageRoute::RedrawnLossless : PageRoute::Redrawn;
    // The decoded pixels at up to 8 bytes each, a 24-bit copy, the turned or
    // scaled copy and the encoded data: a byte a pixel for JPEG data, about
    // the file's size for lossless data (which also puts the image that
    // takes longest to decode first of those of its size).
    const int64_t encoded = png ? image.fileSize : pixels;
    plan.cost.bytes = pixels * 8 + pixels * 3 + pixels * 3 + encoded;
    plan.cost.inParts = png && PngEncodedInParts(image.width, image.height);
    return plan;
}

} // namespace

PagePlan PlanPageOfFile(const QString& path, const PageImageOptions& options, int page) {
    // Only a regular file is opened, and without waiting: a pipe put in its
    // place would wait for a writer.
    QFile file;
    if (imaging::OpenImageFile(path, file) != imaging::FileOpenProblem::None) {
        return {};
    }
    imaging::ImageHeader header;
    if (imaging::ReadImageHeader(file, header, page) != imaging::IMAGING_OK) {
        return {};
    }
    return PlanPage(PlannedImageOf(header, file.size()), options);
}

PagePlan PlanPageOfFile(const QString& path, const imaging::CheckedImageFile& checked,
                        const PageImageOptions& options, int page) {
    // A file still as it was checked is not opened at all.
    if (page == 0 && checked.holdsFor(imaging::FileIdentityAt(path))) {
        return PlanPage(PlannedImageOf(checked.header, checked.identity.size), options);
    }
    return PlanPageOfFile(path, options, page);
}
