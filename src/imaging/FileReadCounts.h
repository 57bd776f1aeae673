#pragma once

// How often this process has opened image files, read their headers and
// walked their structure, so that a test can hold a file's way from the drop
// to the PDF to the reads it needs. Counting costs one relaxed atomic
// increment per event, next to a system call or a read of the file.

#include <cstdint>

namespace imaging {

struct FileReadCounts {
    int64_t opens = 0;          // OpenImageFile calls that opened something
    int64_t headerReads = 0;    // an image header read from its bytes
    int64_t structureWalks = 0; // a JPEG's markers or a PNG's chunks walked to check the file

    bool operator==(const FileReadCounts&) const = default;
};

// The counts since the process started, over all threads.
FileReadCounts FileReadCountsSoFar();

// The events, as the imaging layer counts them.
void CountFileOpen();
void CountHeaderRead();
void CountStructureWalk();

} // namespace imaging
