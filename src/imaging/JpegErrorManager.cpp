/*
 * Redirects libjpeg's error, message and progress callbacks so that a fatal error, damage or too
 * many scans ends in a longjmp to the caller's setjmp point. The callbacks leave their findings in
 * the manager, from which JpegErrorStatus then derives a status.
 */
#include "imaging/JpegErrorManager.h"

#include "imaging/ImagingStatus.h"

#include <jerror.h>

namespace imaging {

namespace {

void JumpBack(j_common_ptr cinfo) {
    // The cast holds only while pub is the first member of JpegErrorManager.
    auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    std::longjmp(manager->jump, 1);
}

// Warnings that mean pixels were lost. Others (unknown JFIF version, padding
// bytes before a marker) leave the image intact and are ignored.
bool IsDamage(int code) {
    switch (code) {
    case JWRN_HIT_MARKER:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
        return true;
    default:
        return false;
    }
}

void CountWarning(j_common_ptr cinfo, int level) {
    // libjpeg passes a negative level for warnings and zero or more for trace messages.
    if (level < 0 && IsDamage(cinfo->err->msg_code)) {
        auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
        ++manager->damageWarnings;
        if (manager->stopAtDamage) {
            JumpBack(cinfo);
        }
    }
}

void StayQuiet(j_common_ptr) {}

void CheckScans(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) {
        return;
    }
    // Scan 100 still passes; scan 101 aborts.
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > JPEG_MAX_SCANS) {
        reinterpret_cast<JpegErrorManager*>(cinfo->err)->scanLimitHit = true;
        JumpBack(cinfo);
    }
}

} // namespace

jpeg_error_mgr* InstallJpegErrorManager(JpegErrorManager& manager) {
    // Fills in the defaults, so the overrides must follow it.
    jpeg_error_mgr* err = jpeg_std_error(&manager.pub);
    err->error_exit = JumpBack;
    err->emit_message = CountWarning;
    err->output_message = StayQuiet;
    manager.damageWarnings = 0;
    manager.scanLimitHit = false;
    manager.stopAtDamage = false;
    return err;
}

void InstallJpegScanLimit(j_decompress_ptr cinfo, JpegScanLimit& limit) {
    limit.pub = {};
    limit.pub.progress_monitor = CheckScans;
    // Creating the decompress object clears this pointer, so attach the limit afterwards.
    cinfo->progress = &limit.pub;
}

int JpegErrorStatus(const JpegErrorManager& manager) {
    // Tested first, since CheckScans jumps without setting msg_code.
    if (manager.scanLimitHit) {
        return IMAGING_UNKNOWN_FORMAT;
    }
    return manager.pub.msg_code == JERR_OUT_OF_MEMORY ? IMAGING_OUT_OF_MEMORY
                                                      : IMAGING_UNKNOWN_FORMAT;
}

} // namespace imaging
