#pragma once

// The EXIF orientation tag of photos: how the stored rows and columns lie
// relative to the upright picture. 1 is upright; 2 to 4 are mirrored or upside
// down; 5 to 8 lie on their side (the picture's width is the stored height).

#include <cstddef>
#include <cstdint>

namespace imaging {

inline constexpr int kUprightOrientation = 1;

// The orientation tag (274) of the first image directory of TIFF-structured
// data: byte order mark, 42, offset of the directory. 1 when the tag is
// absent, or the data is damaged, or the tag is not one number from 1 to 8.
int TiffOrientation(const uint8_t* data, std::size_t size);

// The orientation in the payload of a JPEG APP1 segment (the bytes after its
// length): "Exif", two zero bytes, then TIFF-structured data. 1 for any other
// segment and wherever TiffOrientation gives 1.
int ExifOrientation(const uint8_t* payload, std::size_t size);

// The picture lies on its side: orientations 5 to 8.
inline bool IsSideways(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

} // namespace imaging
