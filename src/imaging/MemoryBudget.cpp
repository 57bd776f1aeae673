#include "imaging/MemoryBudget.h"

#include "platform/Memory.h"

#include <algorithm>
#include <fstream>
#include <limits>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace imaging {

namespace {

constexpr int64_t kUnknown = std::numeric_limits<int64_t>::max();

// What the process may still map under its address-space limit.
int64_t AddressSpaceLeft() {
#ifdef Q_OS_UNIX
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return kUnknown;
    }
    std::ifstream statm("/proc/self/statm");
    int64_t pages = 0;
    if (!(statm >> pages) || pages < 0) {
        return kUnknown;
    }
    const int64_t mapped = pages * int64_t(sysconf(_SC_PAGESIZE));
    const int64_t allowed =
        limit.rlim_cur > uint64_t(kUnknown) ? kUnknown : int64_t(limit.rlim_cur);
    return std::max<int64_t>(0, allowed - mapped);
#else
    return kUnknown;
#endif
}

// Bytes a pixel takes as Qt's readers decode it.
int64_t DecodedPixelBytes(const ImageBitmap& bitmap) {
    if (bitmap.isJpeg()) {
        return 3;
    }
    // libheif holds the decoded planes and its RGB image beside the copy.
    if (bitmap.format() == ImageFormat::Heif) {
        return 12;
    }
    switch (bitmap.pixelFormat()) {
    case PixelFormat::Indexed:
    case PixelFormat::Grey8:
        return 1;
    case PixelFormat::Grey16:
        return 2;
    case PixelFormat::Rgb48:
    case PixelFormat::Argb64:
        return 8;
    default:
        return 4;
    }
}

} // namespace

int64_t MemoryAvailableForImages() {
    int64_t available = AddressSpaceLeft();
    if (const int64_t physical = platform::AvailablePhysicalMemory(); physical > 0) {
        available = std::min(available, physical);
    }
    return available;
}

int64_t DecodedImageBytes(const ImageBitmap& bitmap) {
    return int64_t(bitmap.width()) * bitmap.height() * DecodedPixelBytes(bitmap);
}

int64_t PreviewBytes(const ImageBitmap& bitmap, int box) {
    // A preview keeps its alpha, at four bytes a pixel, where the file has it.
    const bool alpha =
        bitmap.pixelFormat() == PixelFormat::Argb32 || bitmap.pixelFormat() == PixelFormat::Argb64;
    const int64_t preview = int64_t(box) * box * (alpha ? 4 : 3);
    if (bitmap.isJpeg()) {
        // A row of the reduced image and the sums of one preview row.
        return preview + int64_t(bitmap.width()) * 4 + int64_t(box) * 24;
    }
    return DecodedImageBytes(bitmap) + preview;
}

} // namespace imaging
