#pragma once

#include "filelist/FileItem.h"
#include "imaging/ImageProbe.h"

#include <QString>
#include <cstdint>

class UserMessages;

struct ProbeResult {
    FileItem item;
    int usable = 0; // 1 when the file is a usable image
    // Why an unusable file is skipped when its format is not the reason.
    QString note;
    // An imaging status that must not happen, and where it happened; site 0
    // when there was none.
    int unexpectedStatus = 0;
    int site = 0;
};

// The notes of ProbeResult.
QString NotEnoughMemoryNote();

// The size of the file at path in bytes; -1 where there is none.
int64_t FileSize(const QString& path);

// The probe of one file: fills size, width, height, what was checked of the
// file and, with makePreview, the preview fitted into a box x box square;
// with applyOrientation the size and the preview are the upright picture's.
// Without a preview only the header is read, and a JPEG's or PNG's structure
// checked. Reports nothing, so that it can run on any thread.
ProbeResult ProbeFile(FileItem item, int box, bool applyOrientation, bool makePreview = true);

// The probe with its report of statuses that must not happen. 1 when the file
// is a usable image, else 0.
int ProcessFile(FileItem& item, int box, bool applyOrientation, UserMessages& messages,
                bool makePreview = true);

// Reports a status of the probe that must not happen; 1 when the file can be used.
int ReportProbe(const ProbeResult& result, UserMessages& messages);

// A probe in two halves (imaging/ImageProbe.h): one open of the file for its
// size, header and structure, read quickly where the probe is asked for, and
// the pixels of the preview from that open, which may take long and much
// memory and so run on a thread of their own. Without a preview the first
// half is the whole probe.
struct ProbeStart {
    ProbeResult result;
    imaging::ImageProbe probe;
    bool needsPixels = false;
    int64_t bytes = 0;   // what decoding the preview takes
    int orientation = 1; // the preview is turned by it
};

ProbeStart StartProbe(FileItem item, int box, bool applyOrientation, bool makePreview);
ProbeResult FinishProbe(ProbeStart start, int box);

// The result of a probe whose pixels could not be had: the memory or the
// thread for them failed.
ProbeResult MemoryFailed(const FileItem& item);
