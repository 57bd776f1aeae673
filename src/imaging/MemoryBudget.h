#pragma once

// How much memory image work may take, so that work is not started that the
// system cannot hold: an allocation that fails is reported, but one that the
// system grants beyond its memory can end the process.

#include "imaging/ImageBitmap.h"

#include <cstdint>

namespace imaging {

// Bytes the program can still take: the physical memory available, and no
// more than is left of the address space the process may map (a limit set by
// ulimit or prlimit). INT64_MAX when neither is known.
int64_t MemoryAvailableForImages();

// About the bytes that decoding the bitmap's pixels whole takes.
int64_t DecodedImageBytes(const ImageBitmap& bitmap);

// About the bytes that making a preview of the bitmap in a box x box square
// takes: a JPEG is reduced while it is decoded and needs little.
int64_t PreviewBytes(const ImageBitmap& bitmap, int box);

} // namespace imaging
