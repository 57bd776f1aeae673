#pragma once

// The ICC colour profile an image file embeds: found in the file, checked, and
// kept for the page when it tells the reader more than plain sRGB does.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace imaging {

// Profiles larger than this are left out: cameras and editors embed a few
// kilobytes, and only a damaged or hostile file has more.
inline constexpr size_t kColourProfileLimit = 4 * 1024 * 1024;

struct ColourProfileFinding {
    // The profile as the file embeds it; empty when there is none, it is
    // plain sRGB (the colours of an untagged image) or it is left out.
    std::vector<uint8_t> profile;
    // The components of the profile's colour space: 1 grey, 3 RGB, 4 CMYK.
    int components = 0;
    // Why an embedded profile is left out, for the build log; empty when
    // none is.
    std::string problem;
};

// The profile of the image file at path: JPEG (APP2 segments), PNG (iCCP)
// and TIFF (tag 34675). Only the parts of the file before its pixel data are
// read. Other formats, and files that cannot be read, give no profile.
ColourProfileFinding ReadColourProfile(const std::string& path);

// The same for the image file open at descriptor, read where it is without
// moving the descriptor's offset.
ColourProfileFinding ReadColourProfile(int descriptor);

// The same for a whole image file in memory.
ColourProfileFinding ColourProfileOfFileBytes(const uint8_t* data, size_t size);

// Why the profile cannot stand for the colours of an image of imageComponents
// components (0 when they are not known); empty when it can, with components
// set from its header.
std::string ColourProfileProblem(const std::vector<uint8_t>& profile, int imageComponents,
                                 int& components);

// Whether an RGB profile describes sRGB, which readers assume for untagged
// RGB data anyway.
bool IsSrgbProfile(const std::vector<uint8_t>& profile);

} // namespace imaging
