#include "SizeLimitedChild.h"

#include <csignal>
#include <cstdio>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

void PrintTo(ChildResult result, std::ostream* out) {
    switch (result) {
    case ChildResult::Succeeded:
        *out << "Succeeded";
        break;
    case ChildResult::Failed:
        *out << "Failed";
        break;
    case ChildResult::Abnormal:
        *out << "Abnormal";
        break;
    }
}

ChildResult RunWithFileSizeLimit(uint64_t limit, const std::function<bool()>& action) {
    // What is still buffered would otherwise be written twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Without this the kernel kills the process instead of failing the write.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit fileSize{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &fileSize);
        ::_exit(action() ? 0 : 1);
    }
    if (pid < 0) {
        return ChildResult::Abnormal;
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return ChildResult::Abnormal;
    }
    return WEXITSTATUS(status) == 0 ? ChildResult::Succeeded : ChildResult::Failed;
}

} // namespace testsupport
