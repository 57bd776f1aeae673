#pragma once

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs `action` in a child process whose files may grow to `limit` bytes at
// most, as on a full disk; the tests run as root, whom a read-only folder
// would not stop. Returns 0 when the action reported success, 1 when it
// reported failure, -1 when the child did not end normally.
template <typename Action> int RunWithFileSizeLimit(rlim_t limit, Action action) {
    const pid_t pid = fork();
    if (pid == 0) {
        // Without this the kernel kills the process instead of failing the write.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit fileSize{limit, limit};
        setrlimit(RLIMIT_FSIZE, &fileSize);
        _exit(action() ? 0 : 1);
    }
    if (pid < 0) {
        return -1;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}
