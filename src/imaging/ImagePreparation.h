#pragma once

// Turns an image file into what a PDF page needs: a bitmap normalised to 24-bit
// RGB, optionally reduced, encoded into memory as JPEG or PNG; or the bytes of
// a JPEG file for the pass-through. Every operation returns a status of
// ImagingStatus.h, keeps no state between calls and is safe to run on several
// threads at once (each on its own bitmaps).

#include "imaging/ImageBitmap.h"
#include "imaging/ImagingStatus.h"

#include <QImage>
#include <QSize>
#include <cstdint>
#include <string>
#include <vector>

namespace imaging {

// The encoders that GetEncoderClsid can find.
enum class ImageEncoder { None, Jpeg, Png };

// Reads the header of the file at path (UTF-8) into bitmap, replacing what it
// held; the pixels are decoded later, when first needed. 0, also for an image
// beyond IMAGING_MAX_PIXELS (see exceedsPixelLimit), whose decoding then
// fails with 3; 2 for a path that is not a readable regular file (missing, a
// folder, a FIFO or device, no permission); 13 for data that is not a JPEG,
// PNG, BMP, TIFF or GIF, or whose header is empty, truncated or corrupt; 3
// when memory fails. On failure bitmap is null. No path makes it wait. page
// picks a page of a multi-page TIFF (13 for one the file has not).
int LoadImageFile(const std::string& path, ImageBitmap& bitmap, int page = 0);

// Replaces bitmap by a 24-bit RGB copy: transparent parts black, palette and
// grey expanded, 16 bits reduced, CMYK converted. 0; 2 for a null bitmap; 3
// when memory fails; 7 when the source pixels prove unreadable (truncated or
// corrupt data), which callers treat as an unsupported file. On failure the
// bitmap is left as it was.
int RedrawImage24(ImageBitmap& bitmap, int colourDepth = 24);

// Replaces bitmap by a 24-bit RGB copy of newWidth x newHeight pixels, reduced
// with a high-quality filter that keeps every edge pixel covered. 0; 2 for a
// null bitmap; 3 for a size below 1 or above IMAGING_MAX_PIXELS or when memory
// fails; 7 when the source pixels prove unreadable. On failure the bitmap is
// left as it was.
int ScaleImage(ImageBitmap& bitmap, int newWidth, int newHeight);

// Finds the encoder for a MIME type, exact case: "image/jpeg" or "image/png".
// 0 and the encoder, or 1 and ImageEncoder::None.
int GetEncoderClsid(const std::string& mimeType, ImageEncoder& encoder);

// Encodes bitmap as a baseline JPEG at quality 1..100 into buffer (replaced,
// exactly the encoded size). 0; 2 for a null bitmap, a quality outside 1..100
// or a side beyond IMAGING_JPEG_MAX_SIDE; 3 when memory fails; 7 when the
// pixels prove unreadable.
int EncodeJpeg(ImageBitmap& bitmap, int quality, std::vector<uint8_t>& buffer);

// The JPEG file of a bitmap that holds only its header, decoded and encoded
// again at quality with its rows going from the decoder to the encoder one at
// a time, so that the image is never held whole: the bytes of RedrawImage24
// and EncodeJpeg on the same file, in a fraction of the memory. 0; 2 for a
// bitmap that is no undecoded JPEG or a quality outside 1..100; the statuses
// of DecodedPixels for a file that cannot be decoded; 3 when memory fails.
int ReencodeJpegFile(const ImageBitmap& bitmap, int quality, std::vector<uint8_t>& buffer);

// The JPEG file of a bitmap that holds only its header, decoded and reduced to
// size with its rows going from the decoder to the reduction one at a time:
// the pixels of RedrawImage24 and ScaleImage on the same file, without the
// full-size image. 0; 2 for a bitmap that is no undecoded JPEG or a size
// outside 1 pixel to the image's own; the statuses of DecodedPixels for a file
// that cannot be decoded; 3 when memory fails.
int ScaleJpegFile(const ImageBitmap& bitmap, QSize size, QImage& image);

// Encodes bitmap as an 8-bit truecolour, non-interlaced PNG without alpha into
// buffer (replaced, exactly the encoded size). colourDepth must be 24. 0; 2 for
// a null bitmap or another depth; 3 when memory fails; 7 when the pixels prove
// unreadable.
int EncodePng(ImageBitmap& bitmap, int colourDepth, std::vector<uint8_t>& buffer);

// Reads the whole file at path (UTF-8) into buffer. True only when the file is
// not empty and exactly its size was read; on false buffer is empty.
bool LoadFileToMemory(const std::string& path, std::vector<uint8_t>& buffer);

// Draws bitmap (not released) into a new 24-bit RGB image. With box 0 the
// image has the bitmap's size. With box > 0 the image is a preview fitted into
// a box x box square (PreviewSize); a large JPEG is then decoded at a reduced
// size by the decoder itself and the bitmap stays undecoded. 0; 2 for a null
// bitmap; 3 when memory fails; 7 when the pixels prove unreadable.
int DrawImage24(ImageBitmap& bitmap, QImage& image, int box = 0);

// The same for a preview that shows transparency: an image whose pixels have
// alpha becomes a premultiplied ARGB preview, so that a window can draw it
// over what the page will show beneath; any other image as DrawImage24.
int DrawPreview(ImageBitmap& bitmap, QImage& preview, int box);

// The size of the preview of a width x height image in a box x box square: the
// image's own size when it fits, else the largest size of the same aspect ratio
// that fits, computed in single precision and rounded to the nearest integer.
QSize PreviewSize(int width, int height, int box);

} // namespace imaging
