#pragma once

#include "pdfwriter/PdfDocument.h"

#include <cstdint>
#include <new>

// Every allocation the writer reports on goes through here, so that a test
// can make any one of them fail.
bool ipf_AllocationPermitted();

// A block of size bytes; empty when size is not above 0 or memory is short.
PdfDataBlock ipf_AllocateBlock(int64_t size);

// Runs an allocating action; false when it ran out of memory.
template <typename Action> bool ipf_TryAllocate(Action&& action) {
    if (!ipf_AllocationPermitted()) {
        return false;
    }
    try {
        action();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
