#include "platform/Memory.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

int64_t MemAvailableFromMeminfo(std::string_view meminfo) {
    constexpr std::string_view kLabel = "MemAvailable:";
    size_t at = 0;
    while (at < meminfo.size()) {
        const size_t end = std::min(meminfo.find('\n', at), meminfo.size());
        std::string_view line = meminfo.substr(at, end - at);
        at = end + 1;
        if (!line.starts_with(kLabel)) {
            continue;
        }
        line.remove_prefix(kLabel.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        int64_t kibibytes = 0;
        const auto [rest, error] =
            std::from_chars(line.data(), line.data() + line.size(), kibibytes);
        if (error != std::errc() || rest == line.data() || kibibytes < 0 ||
            kibibytes > INT64_MAX / 1024) {
            return 0;
        }
        // The kernel always counts this line in kibibytes, labelled "kB".
        return kibibytes * 1024;
    }
    return 0;
}

int64_t AvailablePhysicalMemory() {
    std::ifstream file("/proc/meminfo");
    if (!file) {
        return 0;
    }
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    return MemAvailableFromMeminfo(text);
}

void TrimWorkingSet() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void KeepLargeBlocksOutOfTheHeap() {
#if defined(__GLIBC__)
    // A fixed threshold also stops the allocator from raising it after each
    // large free, which is what let freed images stay in the heaps.
    constexpr int kLargeBlock = 8 * 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, kLargeBlock);
#endif
}

} // namespace platform
