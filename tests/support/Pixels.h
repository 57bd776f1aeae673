#pragma once

// Raw bytes and an uncompressed raster, the currency of the fixtures and of the
// rendered pages that the writer's tests compare.

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<uint8_t>;

struct Pixels {
    int width = 0;
    int height = 0;
    int channels = 3; // 3 RGB, 1 grey or palette index
    Bytes samples;
};

// A binary PPM (P6) with maximum value 255 as RGB pixels; empty when the data
// is anything else.
Pixels ParsePpm(const std::string& bytes);

} // namespace testsupport
