/*
 * Parses a binary PPM: a text header first, then the samples as one raw block.
 */
#include "Pixels.h"

#include <sstream>

namespace testsupport {

Pixels ParsePpm(const std::string& bytes) {
    Pixels pixels;
    std::istringstream in(bytes);
    std::string magic;
    int maximum = 0;
    in >> magic >> pixels.width >> pixels.height >> maximum;
    // Exactly one whitespace byte ends the header; skipping more could swallow samples that look
    // like whitespace.
    in.get();
    if (magic != "P6" || maximum != 255 || pixels.width <= 0 || pixels.height <= 0) {
        return {};
    }
    pixels.channels = 3;
    pixels.samples.resize(static_cast<size_t>(pixels.width) * pixels.height * 3);
    in.read(reinterpret_cast<char*>(pixels.samples.data()),
            static_cast<std::streamsize>(pixels.samples.size()));
    // Too few samples make the read fail; bytes after the last sample are ignored.
    if (!in) {
        return {};
    }
    return pixels;
}

} // namespace testsupport
