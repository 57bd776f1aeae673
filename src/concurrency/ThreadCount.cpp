#include "concurrency/ThreadCount.h"

#include <algorithm>
#include <thread>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/resource.h>
#endif
#ifdef __linux__
#include <sched.h>
#include <unistd.h>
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
    int threads = std::max(requested > 0 ? requested : limits.cores, 1);
    if (limits.openFileLimit >= 0) {
        const long allowed =
            (limits.openFileLimit - kDescriptorsOfTheProcess) / kDescriptorsPerThread;
        threads = static_cast<int>(std::clamp<long>(allowed, 1, threads));
    }
    if (limits.memoryBytes >= 0) {
        threads = static_cast<int>(
            std::clamp<int64_t>(limits.memoryBytes / kMemoryPerThread, 1, threads));
    }
    return threads;
}

long FilesHeldAheadFor(int threads, long most, const ThreadLimits& limits) {
    if (limits.openFileLimit < 0) {
        return std::max(most, 1L);
    }
    const long left = limits.openFileLimit - kDescriptorsOfTheProcess -
                      kDescriptorsPerThread * static_cast<long>(std::max(threads, 1));
    return std::clamp(left / 2, 1L, std::max(most, 1L));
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
#ifdef __linux__
    const long pages = ::sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) {
        limits.memoryBytes = static_cast<int64_t>(pages) * pageSize;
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
