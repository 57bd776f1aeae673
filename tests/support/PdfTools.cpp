/*
 * Starts a PDF tool as a child process, collects what it prints on both output streams and reports
 * its exit code. Control passes from the table of configured paths through the pipes and
 * posix_spawn to a polling loop, and ends in waitpid. The parent must close its write ends of the
 * pipes before it reads, or it would never see the end of the output. A run that fails at any of
 * these stages keeps exit code -1 and fails the current test.
 */
#include "PdfTools.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace testsupport {

namespace {

constexpr auto kToolTimeLimit = std::chrono::minutes(2);

struct ToolEntry {
    PdfTool tool;
    const char* name;
    const char* path; // from the build's configuration, "" when not found
};

// An empty path marks a tool as missing: MissingPdfTools then names it and RunPdfTool does not
// start it.
const ToolEntry kTools[] = {
    {PdfTool::Qpdf, "qpdf", DUZERE_QPDF_PROGRAM},
    {PdfTool::Pdfinfo, "pdfinfo", DUZERE_PDFINFO_PROGRAM},
    {PdfTool::Pdftoppm, "pdftoppm", DUZERE_PDFTOPPM_PROGRAM},
    {PdfTool::Pdftotext, "pdftotext", DUZERE_PDFTOTEXT_PROGRAM},
    {PdfTool::Mutool, "mutool", DUZERE_MUTOOL_PROGRAM},
};

const ToolEntry& EntryOf(PdfTool tool) {
    for (const ToolEntry& entry : kTools) {
        if (entry.tool == tool) {
            return entry;
        }
    }
    // Each enumerator has an entry in the table, so only a value outside the enumeration gets
    // here.
    return kTools[0];
}

// The test's environment with the C locale, so that the tools' numbers and
// messages read the same under every locale the tests run in.
std::vector<std::string> ToolEnvironment() {
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        // LC_ALL overrides LANG and the other LC_ variables, so it is the only one to replace. The
        // inherited entry is dropped so that the list does not hold two.
        if (std::strncmp(*variable, "LC_ALL=", 7) != 0) {
            variables.emplace_back(*variable);
        }
    }
    variables.emplace_back("LC_ALL=C");
    return variables;
}

// The pointers lead into the strings' own buffers, so `texts` must outlive them and stay unchanged
// until the spawn. The null pointer at the end marks the end of the list for posix_spawn.
std::vector<char*> PointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Reads both pipes to their end, or until the deadline; false on the deadline.
bool ReadUntilClosed(int outFd, int errFd, ToolRun& run) {
    // One deadline holds for the whole output, so a tool that prints a little now and then cannot
    // extend it.
    const auto deadline = std::chrono::steady_clock::now() + kToolTimeLimit;
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return false;
        }
        for (int i = 0; i < 2; ++i) {
            // revents is also set when the other end is closed, so any event leads to a read,
            // which returns the remaining bytes or 0 at the end.
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[65536];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                // poll skips negative descriptors, so a finished pipe no longer wakes the loop.
                // RunPdfTool closes the descriptor itself.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    return true;
}

} // namespace

const char* PdfToolName(PdfTool tool) {
    return EntryOf(tool).name;
}

std::string PdfToolPath(PdfTool tool) {
    return EntryOf(tool).path;
}

std::string MissingPdfTools(std::initializer_list<PdfTool> tools) {
    std::string names;
    for (const PdfTool tool : tools) {
        if (PdfToolPath(tool).empty()) {
            // With pdfinfo and mutool missing, the names become "pdfinfo, mutool".
            names += names.empty() ? "" : ", ";
            names += PdfToolName(tool);
        }
    }
    if (names.empty()) {
        return {};
    }
    return "needs " + names +
           ", not found when the build was configured (scripts/install-deps.sh installs it)";
}

ToolRun RunPdfTool(PdfTool tool, const std::vector<std::string>& arguments) {
    ToolRun run;
    const std::string program = PdfToolPath(tool);
    if (program.empty()) {
        ADD_FAILURE() << PdfToolName(tool)
                      << " was not found when the build was configured; a test that runs it "
                         "declares it with DUZERE_NEEDS_PDF_TOOLS";
        return run;
    }
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    // O_CLOEXEC closes the pipe's own descriptors when the tool starts; the copies made by dup2 as
    // 1 and 2 do not inherit the flag and stay open.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe for " << program << ": " << std::strerror(errno);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A tool that reads its standard input gets an end of file at once instead of waiting for the
    // terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);

    std::vector<std::string> argumentTexts{program};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment = ToolEnvironment();
    std::vector<char*> argv = PointersTo(argumentTexts);
    std::vector<char*> envp = PointersTo(environment);
    pid_t pid = -1;
    const int spawned =
        ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // posix_spawn returns the error number, so the message uses that and not errno.
    if (spawned != 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(spawned);
        return run;
    }
    const bool finished = ReadUntilClosed(outPipe[0], errPipe[0], run);
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    // The kill has to come before waitpid, which would otherwise wait for a tool that is still
    // running.
    if (!finished) {
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!finished) {
        ADD_FAILURE() << program << " did not finish within two minutes";
    } else if (!WIFEXITED(status)) {
        ADD_FAILURE() << program << " ended abnormally:\n" << run.err;
    } else {
        // A code other than 0 is no failure here; the caller judges it, as PassesQpdfCheck does.
        run.exitCode = WEXITSTATUS(status);
    }
    return run;
}

} // namespace testsupport
