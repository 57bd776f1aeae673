#pragma once

// HEIC, HEIF and AVIF files through libheif. Only the primary image is read,
// with the rotation and mirroring the file asks for applied as it is decoded,
// so that its header gives the upright size and orientation 1.

#include "imaging/ImageFileReader.h"

#include <QIODevice>
#include <QImage>
#include <cstdint>
#include <vector>

namespace imaging {

// The header of the primary image; statuses as ReadImageHeader. A file whose
// coding this system's libheif cannot decode is 13 with missingDecoder set.
int ReadHeifHeader(QIODevice& device, ImageHeader& header);

// The primary image as Format_RGB888, or Format_RGBA8888 when it has alpha.
// Statuses as DecodeImageFile.
int DecodeHeif(QIODevice& device, QImage& image);

// The primary image's ICC profile as stored; empty when it has none or the
// file cannot be read.
std::vector<uint8_t> ReadHeifColourProfile(QIODevice& device);

// For tests: takes the decoders of HEVC and AV1 to be missing as well as
// those libheif lacks (false, false is the system as it is).
void PretendHeifDecodersMissing(bool hevc, bool av1);

} // namespace imaging
