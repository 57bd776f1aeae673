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
// A JPEG whose frame header (SOF1) declares 12-bit samples: a baseline file of
// width x height grey-blue pixels with its frame header rewritten. A header
// reader sees a 12-bit file; its scans are 8-bit data all the same, since no
// encoder of this system writes 12 bits.
Bytes MakeTwelveBitJpeg(int width, int height);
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
