/*
 * Hands out memory blocks and keeps one shared countdown that can make a chosen allocation fail.
 */
#include "pdfwriter/PdfMemory.h"

#include "pdfwriter/PdfTesting.h"

namespace {

int64_t allocationsBeforeFailure = 0;

} // namespace

void pdf_FailAllocationForTesting(int64_t nth) {
    allocationsBeforeFailure = nth;
}

bool ipf_AllocationPermitted() {
    if (allocationsBeforeFailure <= 0) {
        return true;
    }
    // With 3 set, two calls pass, the third fails, and the counter then rests at 0, so later calls
    // pass.
    return --allocationsBeforeFailure != 0;
}

PdfDataBlock ipf_AllocateBlock(int64_t size) {
    PdfDataBlock block;
    if (size <= 0 || !ipf_AllocationPermitted()) {
        return block;
    }
    if (static_cast<uint64_t>(size) > SIZE_MAX) {
        return block;
    }
    block.bytes.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
    if (block.bytes) {
        block.size = size;
    }
    return block;
}
