#pragma once

#include <QIODevice>
#include <QString>
#include <cstdint>
#include <vector>

// Whether a PNG file's compressed pixel stream can go into a PDF as it is,
// checked from the file's bytes without decoding a pixel.

namespace imaging {

// How the pixels of a PNG that can pass through are stored.
enum class PngPassThroughColour {
    None, // the file cannot pass through
    Rgb,
    Palette,
    Grey,
};

// The colour of the PNG in data when its pixels can go into a PDF as they are
// stored: 8-bit truecolour, greyscale or palette samples, not interlaced, no
// alpha and no transparency chunk, and a file whose structure is whole (every
// chunk within the file with its checksum right, a palette before the pixels
// of a palette image, an end chunk) and whose pixel stream inflates to exactly
// the rows the header declares, each with a filter the format defines. None
// otherwise, for a file that must be decoded (or is damaged).
PngPassThroughColour PngPassThroughColourOf(const std::vector<uint8_t>& data);

// The colour by the signature and the header chunk alone, the first 33
// bytes of the file: None when they rule out that the pixels pass through.
PngPassThroughColour PngHeaderPassThroughColour(const uint8_t* bytes, size_t size);

// True when the file at path is a regular file whose PNG chunks lie one after
// the other within it up to an end chunk: a file cut short is found from the
// chunk headers alone, without reading the pixels.
bool IsWholePngFile(const QString& path);

// The same for a file already open, read from its start.
bool IsWholePngFile(QIODevice& file);

} // namespace imaging
