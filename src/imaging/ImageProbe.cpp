/*
 * Examines a file in two phases that share an ImageProbe. StartImageProbe opens the file once,
 * notes its identity, reads its header and walks its structure; with a positive box it hands the
 * open file to the probe's bitmap. FinishImageProbe must come second: it draws the preview from
 * that bitmap, releases it and turns the result upright. The identity functions also serve on
 * their own, for an open file or for a path.
 */
#include "imaging/ImageProbe.h"

#include "imaging/ImagePreparation.h"
#include "imaging/JpegDecoder.h"
#include "imaging/JpegStructure.h"
#include "imaging/MemoryBudget.h"
#include "imaging/PngPassThrough.h"
#include "imaging/UprightImage.h"

#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace imaging {

namespace {

#ifdef Q_OS_UNIX
FileIdentity IdentityOfStatus(const struct stat& status) {
    FileIdentity identity;
    identity.device = static_cast<uint64_t>(status.st_dev);
    identity.inode = static_cast<uint64_t>(status.st_ino);
    identity.size = static_cast<int64_t>(status.st_size);
    identity.modifiedSeconds = static_cast<int64_t>(status.st_mtim.tv_sec);
    // The nanoseconds tell apart two changes made within the same second, where the file system
    // records them.
    identity.modifiedNanoseconds = static_cast<int64_t>(status.st_mtim.tv_nsec);
    return identity;
}
#endif

StructureVerdict WalkStructure(QFile& file, ImageFormat format) {
    switch (format) {
    case ImageFormat::Jpeg:
        return VerdictOf(CheckJpegFile(file));
    case ImageFormat::Png:
        return IsWholePngFile(file) ? StructureVerdict::Whole : StructureVerdict::Incomplete;
    default:
        // ReadImageHeader refuses a BMP, GIF or TIFF whose first image does
        // not fit in the file.
        return StructureVerdict::Whole;
    }
}

} // namespace

// Asks the open descriptor, so the answer holds for the file being read even if its path has since
// been given to another. A default identity is returned when there is no status.
FileIdentity FileIdentityOf(const QFile& file) {
#ifdef Q_OS_UNIX
    struct stat status {};
    if (file.handle() >= 0 && ::fstat(file.handle(), &status) == 0) {
        return IdentityOfStatus(status);
    }
#else
    Q_UNUSED(file);
#endif
    return {};
}

// stat follows symbolic links, so a link yields the identity of its target, as opening it would.
FileIdentity FileIdentityAt(const QString& path) {
#ifdef Q_OS_UNIX
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) == 0) {
        return IdentityOfStatus(status);
    }
#else
    Q_UNUSED(path);
#endif
    return {};
}

ImageProbe StartImageProbe(const QString& path, int box) {
    ImageProbe probe;
    auto file = std::make_unique<QFile>();
    probe.openProblem =
        path.isEmpty() ? FileOpenProblem::Missing : OpenImageFile(path, *file, &probe.systemError);
    // Out of descriptors the file may be fine: never a reason to skip it.
    if (probe.openProblem == FileOpenProblem::NoDescriptors) {
        probe.status = IMAGING_OUT_OF_MEMORY;
        return probe;
    }
    if (probe.openProblem != FileOpenProblem::None) {
        probe.status = IMAGING_INVALID_PARAMETER;
        return probe;
    }
    CheckedImageFile& checked = probe.checked;
    // What is read from this open from here on is the file in this state.
    const FileIdentity identity = FileIdentityOf(*file);
    ImageHeader header;
    probe.status = ReadImageHeader(*file, header);
    if (probe.status != IMAGING_OK) {
        // Both conditions count: the precision is filled in whenever the frame header was read, so
        // without the status it would not show that the file was refused.
        probe.undecodableJpeg = probe.status == IMAGING_UNKNOWN_FORMAT &&
                                header.jpegPrecision == kUndecodableJpegPrecision;
        probe.missingDecoder = header.missingDecoder;
        return probe;
    }
    // The verdict is recorded and does not change status; an incomplete file still gets its bitmap
    // and a preview attempt.
    checked.structure = WalkStructure(*file, header.format);
    checked.identity = identity;
    checked.header = header;
    // With box 0 the file stays with the local pointer and closes on return.
    probe.bitmap = ImageBitmap::fromHeader(path, header, box > 0 ? std::move(file) : nullptr);
    probe.previewBytes = box > 0 ? PreviewBytes(probe.bitmap, box) : 0;
    return probe;
}

int FinishImageProbe(ImageProbe& probe, int box, int orientation, QImage& preview) {
    preview = QImage();
    int status = DrawPreview(probe.bitmap, preview, box);
    // Released after a failure as well, so a second call finds a null bitmap and returns 2.
    probe.bitmap.release();
    // Turning comes after the reduction, so it handles the pixels of the small preview alone.
    if (status == IMAGING_OK && orientation != 1) {
        preview = UprightImage(preview, orientation);
        status = preview.isNull() ? IMAGING_OUT_OF_MEMORY : IMAGING_OK;
    }
    return status;
}

} // namespace imaging
