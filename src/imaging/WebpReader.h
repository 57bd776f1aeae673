#pragma once

// WebP files through libwebp: the still image, or the first frame of an
// animation drawn on its canvas.

#include "imaging/ImageFileReader.h"

#include <QIODevice>
#include <QImage>
#include <cstdint>
#include <vector>

namespace imaging {

// The header (the canvas of an animation); statuses as ReadImageHeader.
int ReadWebpHeader(QIODevice& device, ImageHeader& header);

// The image as Format_RGB888, or Format_RGBA8888 when it has alpha. Statuses
// as DecodeImageFile.
int DecodeWebp(QIODevice& device, QImage& image);

// The ICC profile of the ICCP chunk; empty when there is none or the file
// cannot be read.
std::vector<uint8_t> ReadWebpColourProfile(QIODevice& device);

} // namespace imaging
