#include "platform/LibraryOutput.h"

#include <QMessageLogger>
#include <cstdlib>
#include <exception>
#include <string>

namespace platform {

#if defined(__GLIBC__)

namespace {

std::FILE* g_original = nullptr;
// A partial line waits for its end on the thread that wrote it.
thread_local std::string t_pending;
thread_local bool t_writing = false;
std::terminate_handler g_previousTerminate = nullptr;

// What the C++ library says about an uncaught exception must reach the
// terminal, whatever the message handler would make of it.
[[noreturn]] void TerminateWithOriginalStderr() {
    if (g_original != nullptr) {
        stderr = g_original;
    }
    if (g_previousTerminate != nullptr) {
        g_previousTerminate();
    }
    std::abort();
}

ssize_t WriteAsMessages(void* /*cookie*/, const char* buffer, size_t size) {
    // A message handler that writes to stderr itself must not come back here.
    if (t_writing) {
        return static_cast<ssize_t>(std::fwrite(buffer, 1, size, g_original));
    }
    t_writing = true;
    t_pending.append(buffer, size);
    for (size_t end = t_pending.find('\n'); end != std::string::npos; end = t_pending.find('\n')) {
        std::string line = t_pending.substr(0, end);
        t_pending.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            QMessageLogger().warning("%s", line.c_str());
        }
    }
    t_writing = false;
    return static_cast<ssize_t>(size);
}

} // namespace

LibraryOutputToMessages::LibraryOutputToMessages() : m_original(stderr) {
    const cookie_io_functions_t functions{nullptr, WriteAsMessages, nullptr, nullptr};
    m_replacement = fopencookie(nullptr, "w", functions);
    if (m_replacement == nullptr) {
        return;
    }
    // Unbuffered: each call hands its bytes over at once, on its own thread,
    // so that two threads' lines cannot mix in a shared buffer.
    std::setvbuf(m_replacement, nullptr, _IONBF, 0);
    g_original = m_original;
    g_previousTerminate = std::set_terminate(TerminateWithOriginalStderr);
    // glibc's stderr is an ordinary variable that a program may set.
    stderr = m_replacement;
}

LibraryOutputToMessages::~LibraryOutputToMessages() {
    if (m_replacement == nullptr) {
        return;
    }
    stderr = m_original;
    std::set_terminate(g_previousTerminate);
    if (!t_pending.empty()) {
        std::fwrite(t_pending.data(), 1, t_pending.size(), m_original);
        t_pending.clear();
    }
    // Left open: a thread that took the stream just before it was swapped
    // back may still be writing to it.
    std::fflush(m_replacement);
}

#else

LibraryOutputToMessages::LibraryOutputToMessages() : m_original(stderr) {}
LibraryOutputToMessages::~LibraryOutputToMessages() = default;

#endif

} // namespace platform
