#include "filelist/FileProbe.h"

#include "filelist/NumberFormat.h"
#include "imaging/ExifOrientation.h"
#include "imaging/ImageFileOpen.h"
#include "imaging/ImageFileReader.h"
#include "imaging/ImagePreparation.h"
#include "imaging/JpegStructure.h"
#include "imaging/MemoryBudget.h"
#include "imaging/PngPassThrough.h"
#include "imaging/UprightImage.h"
#include "platform/UserMessages.h"

#include <QFileInfo>

namespace {

QString UnexpectedStatus(int status) {
    return QStringLiteral("GDI+ unexpected error -> ") + QString::number(status);
}

} // namespace

int64_t FileSize(const QString& path) {
    const QFileInfo info(path);
    return info.exists() ? info.size() : -1;
}

QString NotEnoughMemoryNote() {
    return QStringLiteral("not enough memory to open it");
}

ProbeStart StartProbe(FileItem item, int box, bool applyOrientation, bool makePreview) {
    using namespace imaging;
    ProbeStart start;
    ProbeResult& result = start.result;
    item.size = FileSize(item.path);
    if (item.size < 0) {
        result.item = std::move(item);
        return start;
    }
    const int status = LoadImageFile(item.path.toStdString(), start.bitmap);
    if (status == IMAGING_INVALID_PARAMETER) {
        // Not a regular file, or one that cannot be read: say which.
        result.note = FileOpenProblemText(item.path);
    } else if (status == IMAGING_OUT_OF_MEMORY) {
        result.note = NotEnoughMemoryNote();
    } else if (status == IMAGING_UNKNOWN_FORMAT && IsUndecodableJpeg(item.path)) {
        result.note = UndecodableJpegNote();
    } else if (status != IMAGING_OK && status != IMAGING_UNKNOWN_FORMAT) {
        result.unexpectedStatus = status;
        result.site = 1139;
    }
    if (status != IMAGING_OK) {
        result.item = std::move(item);
        return start;
    }
    // The list shows the upright picture's size.
    start.orientation = applyOrientation ? start.bitmap.orientation() : 1;
    const bool sideways = IsSideways(start.orientation);
    item.width = sideways ? start.bitmap.height() : start.bitmap.width();
    item.height = sideways ? start.bitmap.width() : start.bitmap.height();
    // An image too large to decode is not taken for a fault of the program.
    // A JPEG's preview is reduced while it is decoded and needs no more.
    // Without a preview to show for it, a JPEG beyond the limit is skipped too.
    if (start.bitmap.exceedsPixelLimit() && (!start.bitmap.isJpeg() || !makePreview)) {
        result.note = QStringLiteral("image too large (%1 x %2 pixels)")
                          .arg(FormatThousands(item.width), FormatThousands(item.height));
        start.bitmap.release();
        result.item = std::move(item);
        return start;
    }
    // Without a preview nothing is decoded now, but an image the build could
    // not decode whole for want of memory is refused here, as the decode of a
    // preview would have refused it. A JPEG may go in unchanged.
    if (!makePreview && !start.bitmap.isJpeg() &&
        DecodedImageBytes(start.bitmap) > MemoryAvailableForImages()) {
        result.note = NotEnoughMemoryNote();
        start.bitmap.release();
        result.item = std::move(item);
        return start;
    }
    start.needsPixels = true;
    start.makePreview = makePreview;
    start.bytes = makePreview ? PreviewBytes(start.bitmap, box) : 0;
    result.item = std::move(item);
    return start;
}

ProbeResult FinishProbe(ProbeStart start, int box) {
    using namespace imaging;
    ProbeResult result = std::move(start.result);
    if (!start.needsPixels) {
        return result;
    }
    if (!start.makePreview) {
        // The pixels are decoded at the build, which skips a file whose pixels
        // are damaged; a file cut short is found here from its structure (the
        // header read did so for BMP, GIF and TIFF), and a JPEG that goes in
        // unchanged is never decoded at all.
        bool whole = true;
        if (start.bitmap.format() == ImageFormat::Jpeg) {
            whole = IsWholeJpegFile(start.bitmap.path());
        } else if (start.bitmap.format() == ImageFormat::Png) {
            whole = IsWholePngFile(start.bitmap.path());
        }
        start.bitmap.release();
        result.usable = whole ? 1 : 0;
        return result;
    }
    QImage preview;
    int status = DrawImage24(start.bitmap, preview, box);
    start.bitmap.release();
    if (status == IMAGING_OK && start.orientation != 1) {
        preview = UprightImage(preview, start.orientation);
        status = preview.isNull() ? IMAGING_OUT_OF_MEMORY : IMAGING_OK;
    }
    if (status == IMAGING_OK) {
        result.item.preview = std::move(preview);
        result.usable = 1;
    } else if (status == IMAGING_OUT_OF_MEMORY) {
        result.note = NotEnoughMemoryNote();
    } else if (status != IMAGING_PLATFORM_ERROR) {
        result.unexpectedStatus = status;
        result.site = 1158;
    }
    return result;
}

ProbeResult MemoryFailed(const FileItem& item) {
    ProbeResult result;
    result.item = item;
    result.note = NotEnoughMemoryNote();
    return result;
}

ProbeResult ProbeFile(FileItem item, int box, bool applyOrientation, bool makePreview) {
    return FinishProbe(StartProbe(std::move(item), box, applyOrientation, makePreview), box);
}

int ReportProbe(const ProbeResult& result, UserMessages& messages) {
    if (result.site != 0) {
        FatalErrorIfZero(messages, 0, "ProcessFile", UnexpectedStatus(result.unexpectedStatus),
                         result.site);
        return 0;
    }
    return result.usable;
}

int ProcessFile(FileItem& item, int box, bool applyOrientation, UserMessages& messages,
                bool makePreview) {
    ProbeResult result = ProbeFile(std::move(item), box, applyOrientation, makePreview);
    item = std::move(result.item);
    return ReportProbe(result, messages);
}
