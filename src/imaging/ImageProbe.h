#pragma once

// The probe of a file added to the list, in two phases, so that the caller can
// share the memory of the decodes in flight between them. The first opens the
// file once and finds out all that its header and structure tell; the second
// decodes the preview from the file the first holds open.

#include "imaging/CheckedImageFile.h"
#include "imaging/ImageBitmap.h"
#include "imaging/ImageFileOpen.h"
#include "imaging/ImageFileReader.h"
#include "imaging/ImagingStatus.h"

#include <QImage>
#include <QString>
#include <cstdint>

namespace imaging {

struct ImageProbe {
    // 0; 2 for a path that is no readable regular file (openProblem says
    // why); 13 for data that is no supported image (undecodableJpeg for a
    // 12-bit JPEG, missingDecoder for a HEIF file this system cannot
    // decode); 3 when memory or file descriptors fail.
    int status = IMAGING_INVALID_PARAMETER;
    FileOpenProblem openProblem = FileOpenProblem::None;
    int systemError = 0; // of openProblem
    bool undecodableJpeg = false;
    MissingDecoder missingDecoder = MissingDecoder::None;
    // The file's identity as it was opened, its header, and for a JPEG or
    // PNG the walk over its structure (the header read walks that of BMP,
    // GIF and TIFF files).
    CheckedImageFile checked;
    // About the bytes that decoding the preview takes; 0 without one.
    int64_t previewBytes = 0;
    // The header's image, holding the file open for the preview.
    ImageBitmap bitmap;
};

// The first phase: with box > 0 the file stays open in the bitmap for a
// preview fitted into a box x box square; with box 0 it is closed on return.
// No pixel is decoded.
ImageProbe StartImageProbe(const QString& path, int box);

// The second phase: the preview decoded from the file the first phase holds,
// turned by orientation (1 to 8), into preview; the probe's bitmap is
// released. 0; 2 for a probe without an image; 3 when memory fails; 7 when
// the pixels prove unreadable.
int FinishImageProbe(ImageProbe& probe, int box, int orientation, QImage& preview);

} // namespace imaging
