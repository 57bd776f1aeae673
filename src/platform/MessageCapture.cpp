/*
 * Collects Qt's messages per thread through one handler shared by the whole process. The first
 * capture installs that handler, and it stays installed after the capture ends. A thread-local
 * pointer, set and cleared by each capture, tells the handler where to store a line.
 */
#include "platform/MessageCapture.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

thread_local ThreadMessageCapture* t_capture = nullptr;
std::atomic<QtMessageHandler> g_previousHandler{nullptr};
std::once_flag g_installed;

} // namespace

QString MessageLine(const QMessageLogContext& context, const QString& message) {
    if (context.category == nullptr || std::strcmp(context.category, "default") == 0) {
        return message;
    }
    return QString::fromLatin1(context.category) + QStringLiteral(": ") + message;
}

void CaptureMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (ThreadMessageCapture* capture = t_capture; capture != nullptr && type != QtDebugMsg) {
        const QString line = MessageLine(context, message);
        // Duplicates are judged on the finished line, so the same message under two categories is
        // kept twice.
        if (!capture->m_messages.contains(line)) {
            capture->m_messages.append(line);
        }
    }
    if (QtMessageHandler previous = g_previousHandler.load(); previous != nullptr) {
        previous(type, context, message);
    }
}

ThreadMessageCapture::ThreadMessageCapture() {
    // Installing once keeps CaptureMessage from becoming its own previous handler, which would
    // recurse without end.
    std::call_once(g_installed,
                   [] { g_previousHandler.store(qInstallMessageHandler(CaptureMessage)); });
    t_capture = this;
}

ThreadMessageCapture::~ThreadMessageCapture() {
    t_capture = nullptr;
}

} // namespace platform
