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

// The orientation of a picture stored with `orientation` whose upright picture
// is then mirrored left to right when `mirror` and after that turned clockwise
// by `turn` degrees (0, 90, 180 or 270; other multiples of 90 count as their
// rest). The eight orientations are every quarter turn with and without a
// mirror, so the result is again one of them. Values of orientation outside
// 1..8 count as upright.
int ComposeOrientation(int orientation, int turn, bool mirror);

// The same for a row's own turn and mirror only: the edit of an upright picture.
inline int EditOrientation(int turn, bool mirror) {
    return ComposeOrientation(kUprightOrientation, turn, mirror);
}

} // namespace imaging
