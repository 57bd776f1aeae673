#include "platform/OpenFiles.h"

#include <algorithm>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/resource.h>
#endif

namespace platform {

namespace {

// Far beyond any batch a user builds, and still cheap for the system.
constexpr unsigned long kMostOpenFiles = 65536;
// Descriptors the process keeps open whatever its threads do (the standard
// streams, the log, the output, the spool, the libraries' own), and those a
// reading thread may hold at once (the file, a plugin it loads).
constexpr long kDescriptorsOfTheProcess = 16;
constexpr long kDescriptorsPerThread = 4;

} // namespace

void RaiseOpenFileLimit() {
#if defined(__unix__) || defined(__APPLE__)
    struct rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0) {
        return;
    }
    rlim_t wanted = files.rlim_max;
    if (wanted == RLIM_INFINITY || wanted > kMostOpenFiles) {
        wanted = kMostOpenFiles;
    }
    if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < wanted) {
        files.rlim_cur = wanted;
        (void)::setrlimit(RLIMIT_NOFILE, &files);
    }
#endif
}

int ThreadsForOpenFileLimit(int wanted) {
    wanted = std::max(wanted, 1);
#if defined(__unix__) || defined(__APPLE__)
    struct rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) {
        return wanted;
    }
    const long allowed =
        (static_cast<long>(files.rlim_cur) - kDescriptorsOfTheProcess) / kDescriptorsPerThread;
    return static_cast<int>(std::clamp<long>(allowed, 1, wanted));
#else
    return wanted;
#endif
}

} // namespace platform
