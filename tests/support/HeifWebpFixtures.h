#pragma once

// HEIC, AVIF and WebP files made with the libraries' own encoders, so that the
// tests need no outside tool: still and animated WebP, HEIF files with a
// rotation or mirroring to apply and with an ICC profile, and a HEIF file of
// many images put together byte by byte around one coded image.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <vector>

namespace testsupport {

enum class HeifCoding { Hevc, Av1 };

struct HeifOptions {
    HeifCoding coding = HeifCoding::Hevc;
    int quality = 90;
    // As an EXIF orientation, 1 to 8: libheif stores it as the rotation and
    // mirroring that turn the image upright. The image given is the stored one.
    int orientation = 1;
    QByteArray iccProfile; // stored as a 'prof' colour profile when not empty
    bool tenBits = false;  // 10-bit samples, as HDR photos have (no alpha)
};

// The image (with its alpha, if any) coded as HEIC or AVIF; empty on failure.
QByteArray MakeHeif(const QImage& image, const HeifOptions& options = {});

// A HEIF file of `count` images that share the one coded image of `single`
// (as MakeHeif writes it, without alpha), the first of them primary, each
// claiming to be width x height pixels.
QByteArray MakeManyImageHeif(const QByteArray& single, int count, int width, int height);

// A lossy WebP of the image's colours, or a lossless one keeping its alpha; an
// ICC profile goes into an ICCP chunk. Empty on failure.
QByteArray MakeWebp(const QImage& image, bool lossless, const QByteArray& iccProfile = {});

// An animated WebP of the frames (each the size of the first), lossless.
QByteArray MakeAnimatedWebp(const std::vector<QImage>& frames);

} // namespace testsupport
