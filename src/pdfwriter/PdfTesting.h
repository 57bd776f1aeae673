#pragma once

// Seams for the writer's tests and benchmarks. The program never calls these.

#include <cstdint>
#include <functional>

// A moment of local time and, when known, the offset of the local zone.
struct PdfClockReading {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool hasTimeZone = false;
    int offsetMinutesEastOfUtc = 0;
};

// Replaces the clock that dates saved documents; an empty function restores
// the system clock.
void pdf_SetClockForTesting(std::function<PdfClockReading()> clock);

// Makes the nth allocation of the writer from now fail (1 is the next one);
// 0 lets every allocation succeed again.
void pdf_FailAllocationForTesting(int64_t nth);

// Lowers the object offset from which pdf_Save refuses to write a document;
// 0 restores the limit of the cross-reference table's ten-digit offsets.
void pdf_SetFileSizeLimitForTesting(int64_t bytes);

// Makes the writer behave as on a file system without files that have no
// name: temporary files get hidden names instead.
void pdf_DisableUnnamedFilesForTesting(bool disable);

// Copies between files by reading and writing, as where the system cannot
// copy inside itself.
void pdf_DisableCopyOffloadForTesting(bool disable);

// Files held open for their data beyond this many are copied into the spool
// (or memory) when their image is added instead; -1 for the system's limit.
void pdf_SetHeldFileLimitForTesting(int64_t files);

// Moments of pdf_Save at which a test may act: the temporary file holds every
// piece up to the images (Writing), or is complete and about to take the
// target's name (Committing).
enum class PdfSaveStep { Writing, Committing };
// Called at each step; an empty function removes the hook.
void pdf_SetSaveHookForTesting(std::function<void(PdfSaveStep)> hook);
