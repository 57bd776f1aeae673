#pragma once

// Helpers that write test images the fixture folder cannot hold: JPEGs in
// colour spaces and scan layouts ImageMagick does not make, and hostile files.

#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <string>
#include <vector>

namespace imaging::test {

std::string fixture(const char* name);
QByteArray readFile(const std::string& path);
// Writes bytes to a file in dir and returns its path.
std::string writeFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes);

// The colour at (x, y) of a Format_RGB888 image.
QRgb pixelAt(const QImage& image, int x, int y);
// Largest difference of any component between two colours.
int colourDistance(QRgb a, QRgb b);

enum class JpegInk { CmykInverted, CmykPlain, Ycck };

// A JPEG of the given inks, each pixel (c, m, y, k) in ink units where 255 is
// full ink. Inverted data carry Adobe's marker; plain data carry none.
QByteArray makeCmykJpeg(int width, int height, const uint8_t cmyk[4], JpegInk ink);

// A progressive 3-component JPEG whose script has one scan per component and
// coefficient, refined once: 2 + 2 * 3 * 63 = 380 scans.
QByteArray makeManyScanJpeg(int width, int height);

// A PNG of the given size made of its signature, IHDR, the given chunks and
// IEND, with valid CRCs.
QByteArray makePng(uint32_t width, uint32_t height, int bitDepth, int colourType,
                   const std::vector<std::pair<std::string, QByteArray>>& chunks);
// An uncompressed 8-bit grey TIFF whose directory comes before its one strip;
// nextDirectory is the offset written for the following directory (0: none).
QByteArray makeTiff(uint32_t width, uint32_t height, uint32_t nextDirectory);
QByteArray le16(uint16_t v);
QByteArray le32(uint32_t v);

// Same size and the same colour in every pixel.
bool samePixels(const QImage& a, const QImage& b);

QByteArray deflate(const QByteArray& data, int level = 9);

} // namespace imaging::test
