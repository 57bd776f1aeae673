#pragma once

// JPEG data made in memory by libjpeg, in colour spaces and scan layouts that
// no fixture tool writes, and decoded again for comparison.

#include "Pixels.h"

#include <cstdint>

namespace testsupport {

// A baseline JPEG of RGB pixels.
Bytes MakeJpeg(const Pixels& pixels, int quality);
// A JPEG whose three components hold the RGB pixels themselves, not YCbCr:
// marked by Adobe's marker with no colour transform, or, without the marker,
// by the component ids 'R', 'G', 'B' alone.
Bytes MakeRgbComponentJpeg(const Pixels& pixels, int quality, bool adobeMarker);
// The RGB pixels a JPEG decoder makes of the data.
Pixels DecodeJpeg(const Bytes& data);

enum class JpegInk { CmykInverted, CmykPlain, Ycck };

// A JPEG of the given inks, each pixel (c, m, y, k) in ink units where 255 is
// full ink. Inverted data carry Adobe's marker; plain data carry none.
Bytes MakeCmykJpeg(int width, int height, const uint8_t cmyk[4], JpegInk ink);

// A progressive 3-component JPEG whose script has one scan per component and
// coefficient, refined once: 2 + 2 * 3 * 63 = 380 scans.
Bytes MakeManyScanJpeg(int width, int height);

} // namespace testsupport
