#pragma once

// libjpeg reports fatal errors through a callback that must not return; this
// manager jumps back to the caller's setjmp point instead, and counts the
// warnings by which libjpeg reports damaged or missing entropy data while it
// goes on with an image whose missing part it fills in.

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace imaging {

struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    int damageWarnings = 0;
    bool scanLimitHit = false;
    // Set while pixels are decoded: the first sign of damage ends the decoding
    // at once, since a damaged image is refused whole anyway. A small file
    // that claims a huge image is thus refused as soon as its data runs out.
    bool stopAtDamage = false;
};

// The most scans a progressive JPEG may have. Ordinary encoders write about
// ten; a file with hundreds exists only to make decoding slow.
inline constexpr int JPEG_MAX_SCANS = 100;

// The progress monitor that aborts a decompression at JPEG_MAX_SCANS.
struct JpegScanLimit {
    jpeg_progress_mgr pub;
};

// Installs the manager as cinfo's error handler; set up before creating the
// compress or decompress object.
jpeg_error_mgr* InstallJpegErrorManager(JpegErrorManager& manager);

// Attaches the scan limit to a decompress object.
void InstallJpegScanLimit(j_decompress_ptr cinfo, JpegScanLimit& limit);

// Our status for the error that ended a libjpeg call.
int JpegErrorStatus(const JpegErrorManager& manager);

} // namespace imaging
