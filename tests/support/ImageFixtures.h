#pragma once

// Image files put together byte by byte for the imaging tests, where no tool
// writes the layout a test needs, images of noise, and the conversions between
// the byte types of the plain and the Qt helpers.

#include "Pixels.h"

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <string>

namespace testsupport {

// The bytes of a fixture of tests/data/imaging (see TestData.h).
QByteArray ReadImagingFixture(const std::string& name);

QByteArray AsQByteArray(const Bytes& bytes);
Bytes AsBytes(const QByteArray& bytes);

QByteArray Le16(uint16_t value);
QByteArray Le32(uint32_t value);

// An uncompressed 8-bit grey TIFF whose directory comes before its one strip;
// nextDirectory is the offset written for the following directory (0: none).
// A claimed giant gets a token strip: its header is what is tested.
QByteArray MakeTiff(uint32_t width, uint32_t height, uint32_t nextDirectory);

// MakeTiff's file with `pages` directories in all, the later ones appended at
// its end, each linking to the next and all sharing the one strip; page k
// (from 0) is widthOf(k) pixels wide and one row high, widthOf(k) at most the
// first page's width times its height. lastLink is what the last directory
// links to (0: none).
QByteArray MakeTiffPages(uint32_t width, uint32_t height, int pages, uint32_t lastLink = 0,
                         uint32_t (*widthOf)(int page) = nullptr);

// Pseudo-random pixels from `seed`, converted to `format`: an image that
// hardly compresses, and where a pixel that goes astray shows.
QImage NoiseImage(int width, int height, uint32_t seed, QImage::Format format);

} // namespace testsupport
