#pragma once

// What becomes of the transparent parts of an image (alpha channel, GIF and
// palette transparency) on its page.

#include "imaging/ImageBitmap.h"

#include <QImage>
#include <cstdint>
#include <vector>

namespace imaging {

// Black where it was transparent, as RedrawImage24 draws it.
inline constexpr int TRANSPARENCY_BLACK = 1;
// Composed on white, as the image looks on white paper.
inline constexpr int TRANSPARENCY_WHITE = 2;
// Kept: the colours, and the alpha for a soft mask.
inline constexpr int TRANSPARENCY_KEPT = 3;

// RedrawImage24 by the mode. TRANSPARENCY_BLACK is RedrawImage24 itself.
// TRANSPARENCY_WHITE composes the image on white. TRANSPARENCY_KEPT keeps the
// colours (white where a pixel is fully transparent, so that a lossy encoding
// or a reader without soft masks shows white there) and puts the alpha into
// `alpha` as a Format_Grayscale8 image of the bitmap's size (255 opaque).
// `alpha` is null when every pixel is opaque, and for the other modes.
// Statuses as RedrawImage24; any other mode is 2.
int RedrawImageOnPaper(ImageBitmap& bitmap, int mode, QImage& alpha);

// ScaleImage of a bitmap and its alpha together, as one image with
// premultiplied alpha, so that the colours next to transparent parts stay
// their own. With a null alpha it is ScaleImage. Statuses as ScaleImage; on
// failure both are left as they were.
int ScaleImageWithAlpha(ImageBitmap& bitmap, QImage& alpha, int newWidth, int newHeight);

// Encodes the alpha (Format_Grayscale8) as an 8-bit greyscale PNG, not
// interlaced, into buffer (replaced, exactly the encoded size). 0; 2 for
// another format or a null image; 3 when memory fails.
int EncodeAlphaPng(const QImage& alpha, std::vector<uint8_t>& buffer);

// Whether bitmap is a PNG of grey samples whose decoded pixels carry alpha
// (colour type 4, or grey with a transparency chunk). Whatever the mode makes
// of the alpha, RedrawImageOnPaper, TurnUpright and ScaleImageWithAlpha keep
// the three components of each of its pixels equal, so that its page can be
// stored as one grey component (EncodeGreyPage). Decodes the bitmap; false
// when that fails, for the redraw to tell why.
bool IsGreyWithAlpha(ImageBitmap& bitmap);

// Encodes a redrawn bitmap (in memory, Format_RGB888) whose every pixel is
// grey as one grey component into buffer (replaced): JPEG data at quality
// 1..100, or PNG data for quality 0. The bitmap's pixels become
// Format_Grayscale8, in their own memory. 0; 2, nothing encoded and the
// bitmap as it was, for another bitmap, a pixel that is not grey (or pixels
// that cannot be made grey) or another quality; 3 when memory fails.
int EncodeGreyPage(ImageBitmap& bitmap, int quality, std::vector<uint8_t>& buffer);

} // namespace imaging
