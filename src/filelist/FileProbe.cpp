#include "filelist/FileProbe.h"

#include "filelist/NumberFormat.h"
#include "imaging/ExifOrientation.h"
#include "imaging/ImageFileReader.h"
#include "imaging/MemoryBudget.h"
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
    start.probe = StartImageProbe(item.path, makePreview ? box : 0);
    ImageProbe& probe = start.probe;
    const int status = probe.status;
    if (status != IMAGING_OK) {
        item.size = probe.openProblem == FileOpenProblem::Missing ? -1 : FileSize(item.path);
    }
    if (status == IMAGING_INVALID_PARAMETER) {
        // Not there, not a regular file, or one that cannot be read: say
        // which, so that a missing path is not called unsupported.
        result.note = FileOpenProblemText(probe.openProblem, probe.systemError);
    } else if (status == IMAGING_OUT_OF_MEMORY) {
        result.note = NotEnoughMemoryNote();
    } else if (status == IMAGING_UNKNOWN_FORMAT && probe.undecodableJpeg) {
        result.note = UndecodableJpegNote();
    } else if (status == IMAGING_UNKNOWN_FORMAT && probe.missingDecoder != MissingDecoder::None) {
        result.note = MissingDecoderNote(probe.missingDecoder);
    } else if (status != IMAGING_OK && status != IMAGING_UNKNOWN_FORMAT &&
               status != IMAGING_INVALID_PARAMETER) {
        result.unexpectedStatus = status;
        result.site = 1139;
    }
    if (status != IMAGING_OK) {
        result.item = std::move(item);
        return start;
    }
    const ImageBitmap& bitmap = probe.bitmap;
    const FileIdentity& identity = probe.checked.identity;
    item.size = identity.known() ? identity.size : FileSize(item.path);
    // The list shows the upright picture's size.
    start.orientation = applyOrientation ? bitmap.orientation() : 1;
    const bool sideways = IsSideways(start.orientation);
    item.width = sideways ? bitmap.height() : bitmap.width();
    item.height = sideways ? bitmap.width() : bitmap.height();
    // An image too large to decode is not taken for a fault of the program.
    // A JPEG's preview is reduced while it is decoded and needs no more.
    // Without a preview to show for it, a JPEG beyond the limit is skipped too.
    if (bitmap.exceedsPixelLimit() && (!bitmap.isJpeg() || !makePreview)) {
        result.note = QStringLiteral("image too large (%1 x %2 pixels)")
                          .arg(FormatThousands(item.width), FormatThousands(item.height));
        probe.bitmap.release();
        result.item = std::move(item);
        return start;
    }
    // What was found stays with the item: the build takes a file unchanged
    // since as it was found here.
    item.checked = probe.checked;
    item.pageCount = probe.checked.header.pageCount;
    if (!makePreview) {
        // Nothing is decoded now, but an image the build could not decode
        // whole for want of memory is refused here, as the decode of a
        // preview would have refused it. A JPEG may go in unchanged. The
        // pixels are decoded at the build, which skips a file whose pixels
        // are damaged; a file cut short is found from its structure, and a
        // JPEG that goes in unchanged is never decoded at all.
        if (!bitmap.isJpeg() && DecodedImageBytes(bitmap) > MemoryAvailableForImages()) {
            result.note = NotEnoughMemoryNote();
        } else {
            result.usable = probe.checked.structure == StructureVerdict::Whole ? 1 : 0;
        }
        probe.bitmap.release();
        result.item = std::move(item);
        return start;
    }
    // With a preview its decode finds damaged pixels; the structure found
    // here is for the build.
    start.needsPixels = true;
    start.bytes = probe.previewBytes;
    result.item = std::move(item);
    return start;
}

ProbeResult FinishProbe(ProbeStart start, int box) {
    using namespace imaging;
    ProbeResult result = std::move(start.result);
    if (!start.needsPixels) {
        return result;
    }
    QImage preview;
    const int status = FinishImageProbe(start.probe, box, start.orientation, preview);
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
