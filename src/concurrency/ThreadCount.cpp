#include "concurrency/ThreadCount.h"

#include <algorithm>
#include <thread>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/resource.h>
#endif
#ifdef __linux__
#include <sched.h>
#endif

namespace concurrency {

namespace {

// Descriptors the process keeps open whatever its threads do (the standard
// streams, the log, the output, the spool, the libraries' own), and those a
// reading thread may hold at once (the file, a plugin it loads).
constexpr long kDescriptorsOfTheProcess = 16;
constexpr long kDescriptorsPerThread = 4;

} // namespace

int ThreadCountFor(int requested, const ThreadLimits& limits) {
    const int wanted = std::max(requested > 0 ? requested : limits.cores, 1);
    if (limits.openFileLimit < 0) {
        return wanted;
    }
    const long allowed = (limits.openFileLimit - kDescriptorsOfTheProcess) / kDescriptorsPerThread;
    return static_cast<int>(std::clamp<long>(allowed, 1, wanted));
}

ThreadLimits ThisProcessLimits() {
    ThreadLimits limits;
    limits.cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
#ifdef __linux__
    // The processors this process may run on (taskset), not all there are.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
        limits.cores = CPU_COUNT(&allowed);
    }
#endif
#if defined(__unix__) || defined(__APPLE__)
    struct rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
        limits.openFileLimit = static_cast<long>(files.rlim_cur);
    }
#endif
    return limits;
}

int ThreadCount(int requested) {
    return ThreadCountFor(requested, ThisProcessLimits());
}

} // namespace concurrency
