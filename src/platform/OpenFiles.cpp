#include "platform/OpenFiles.h"

#include <algorithm>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

// Far beyond any batch a user builds, and still cheap for the system.
constexpr unsigned long kMostOpenFiles = 65536;
#if defined(__unix__) || defined(__APPLE__)
// The descriptors a build of a few thousand photos holds at once.
constexpr rlim_t kDescriptorsReserved = 4096;

// Grows the process's table of descriptors while it has one thread: a
// table that grows once threads share it waits for every processor to pass
// a quiescent state, tens of milliseconds each time, and a build that holds
// its photos open would grow it several times.
void ReserveDescriptorTable(rlim_t limit) {
    const rlim_t highest = std::min<rlim_t>(limit, kDescriptorsReserved) - 1;
    if (highest < 3) {
        return;
    }
    const int descriptor = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, static_cast<int>(highest));
    if (descriptor >= 0) {
        ::close(descriptor);
    }
}
#endif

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
        if (::setrlimit(RLIMIT_NOFILE, &files) != 0) {
            (void)::getrlimit(RLIMIT_NOFILE, &files);
        }
    }
    ReserveDescriptorTable(files.rlim_cur == RLIM_INFINITY ? kDescriptorsReserved : files.rlim_cur);
#endif
}

} // namespace platform
