#include "platform/OpenFiles.h"

#if defined(__unix__) || defined(__APPLE__)
#include <sys/resource.h>
#endif

namespace platform {

namespace {

// Far beyond any batch a user builds, and still cheap for the system.
constexpr unsigned long kMostOpenFiles = 65536;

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

} // namespace platform
