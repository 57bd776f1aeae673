// Feeds arbitrary bytes to the JPEG structure walk that decides whether a JPEG
// may go into the PDF unchanged. The walk takes a file in pieces as they are
// read, so where the pieces end must not matter: the bytes fed whole, one at a
// time and in pieces whose sizes come from the bytes themselves must give the
// same answer as IsCompleteJpeg, and a prefix that is whole (or broken) stays
// so whatever follows it.

#include "imaging/ImageStructureCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

struct WalkAnswer {
    bool accepted; // no feed refused the bytes
    bool complete;
};

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "jpeg_structure_fuzzer: %s\n", what);
    std::abort();
}

WalkAnswer Whole(const uint8_t* data, size_t size) {
    imaging::JpegStructureWalk walk;
    const bool accepted = walk.feed(data, size);
    return {accepted, walk.complete()};
}

// The piece that starts at a byte is 1 to 64 bytes long, by that byte's value;
// an empty piece comes before each. With stopEarly the feeding ends as a file
// check ends it, at the first refusal or at the end marker.
WalkAnswer InPieces(const uint8_t* data, size_t size, bool stopEarly) {
    imaging::JpegStructureWalk walk;
    bool accepted = true;
    size_t at = 0;
    while (at < size) {
        const size_t piece = std::min<size_t>(1 + data[at] % 64, size - at);
        accepted = walk.feed(data + at, 0) && accepted;
        accepted = walk.feed(data + at, piece) && accepted;
        at += piece;
        if (stopEarly && (!accepted || walk.ended())) {
            break;
        }
    }
    return {accepted, walk.complete()};
}

WalkAnswer ByteByByte(const uint8_t* data, size_t size) {
    imaging::JpegStructureWalk walk;
    bool accepted = true;
    for (size_t at = 0; at < size; ++at) {
        accepted = walk.feed(data + at, 1) && accepted;
    }
    return {accepted, walk.complete()};
}

bool operator==(const WalkAnswer& a, const WalkAnswer& b) {
    return a.accepted == b.accepted && a.complete == b.complete;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const WalkAnswer whole = Whole(data, size);
    if (whole.complete != imaging::IsCompleteJpeg(data, size)) {
        Fail("the walk fed whole and IsCompleteJpeg disagree");
    }
    if (whole.complete && !whole.accepted) {
        Fail("a complete JPEG was refused");
    }
    if (!(InPieces(data, size, false) == whole)) {
        Fail("the walk fed in pieces and fed whole disagree");
    }
    if (InPieces(data, size, true).complete != whole.complete) {
        Fail("the walk stopped at its answer and fed whole disagree");
    }
    if (!(ByteByByte(data, size) == whole)) {
        Fail("the walk fed byte by byte and fed whole disagree");
    }
    if (size > 0) {
        // A cut by the last byte's value, 0 to the whole length.
        const size_t cut = size * data[size - 1] / 255;
        const WalkAnswer prefix = Whole(data, cut);
        if (prefix.complete && !whole.complete) {
            Fail("bytes after the end marker undid a complete JPEG");
        }
        if (!prefix.accepted && whole.accepted) {
            Fail("bytes after a refusal made the JPEG acceptable");
        }
    }
    return 0;
}
