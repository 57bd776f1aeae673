/*
 * Turns lines written to stderr into Qt messages and follows them to two places: the handler that
 * the fixture installs for the whole program, and a capture that belongs to one thread. A second
 * part checks the reasons given for files that cannot be created. The handler's list is shared by
 * the threads, so it is guarded by a lock.
 */
#include "platform/LibraryOutput.h"
#include "platform/MessageCapture.h"
#include "platform/SystemError.h"

#include "QtFileContents.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <mutex>
#include <thread>

namespace {

// What reached the program's handler, line by line.
std::mutex g_seenLock;
QStringList g_seen;

// Runs on whichever thread sends the message, hence the lock. The type goes in front as its
// number, so a warning is kept as "1 libpng error: Read Error".
void RecordMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const std::lock_guard lock(g_seenLock);
    g_seen.append(QString::number(type) + QLatin1Char(' ') +
                  platform::MessageLine(context, message));
}

class LibraryMessagesTest : public testing::Test {
  protected:
    void SetUp() override {
        g_seen.clear();
        m_previous = qInstallMessageHandler(RecordMessage);
    }
    // Puts back the handler found in SetUp, so that messages of later tests no longer land in
    // g_seen.
    void TearDown() override { qInstallMessageHandler(m_previous); }

  private:
    QtMessageHandler m_previous = nullptr;
};

Q_LOGGING_CATEGORY(lcTestImaging, "test.imaging")

// What a library writes to stderr in pieces (libpng's handler prints the text
// and the line end in two calls) arrives as one warning of the writing thread,
// and a capture on another thread sees only its own.
TEST_F(LibraryMessagesTest, StderrLinesBecomeMessagesOfTheThreadThatWroteThem) {
    std::FILE* const before = stderr;
    QStringList captured;
    {
        const platform::LibraryOutputToMessages output;
        EXPECT_EQ(output.originalStream(), before);
#if defined(__GLIBC__)
        EXPECT_NE(stderr, before);
#endif
        std::thread worker([&] {
            const platform::ThreadMessageCapture capture;
            std::fprintf(stderr, "libpng error: %s", "Read Error");
            std::fprintf(stderr, "\n");
            // A message of a named category is expected with that name in front, while text from
            // stderr comes without one.
            qCInfo(lcTestImaging) << "libpng warning: iCCP: known incorrect sRGB profile";
            qCDebug(lcTestImaging) << "not kept";
            // The same text twice is kept once.
            std::fputs("libpng error: Read Error\n", stderr);
            captured = capture.messages();
        });
        // The worker fills captured without a lock, so it must have ended before the list is read.
        // Joining inside the block also keeps the redirection in place for all its writes.
        worker.join();
        std::fputs("from the main thread\n", stderr);
    }
    EXPECT_EQ(stderr, before);
#if defined(__GLIBC__)
    EXPECT_EQ(captured, QStringList({"libpng error: Read Error",
                                     "test.imaging: libpng warning: iCCP: known incorrect sRGB "
                                     "profile"}));
    const std::lock_guard lock(g_seenLock);
    EXPECT_TRUE(g_seen.contains(QString::number(QtWarningMsg) + " libpng error: Read Error"));
    EXPECT_TRUE(g_seen.contains(QString::number(QtWarningMsg) + " from the main thread"));
#endif
}

TEST(SystemError, FileCreationProblemsInTheSystemsWords) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString existing = dir.filePath("old.pdf");
    ASSERT_TRUE(testsupport::WriteFile(existing, "kept"));

    EXPECT_EQ(platform::FileCreationProblem(dir.filePath("new.pdf")), QString());
    // Asking about a new file must leave none behind, just as asking about an existing one must
    // keep its contents.
    EXPECT_FALSE(QFile::exists(dir.filePath("new.pdf")));
    EXPECT_EQ(platform::FileCreationProblem(existing), QString());
    EXPECT_EQ(testsupport::ReadFile(existing), "kept");
    EXPECT_EQ(platform::FileCreationProblem(dir.filePath("none/new.pdf")),
              platform::SystemErrorText(ENOENT));
    EXPECT_EQ(platform::FileCreationProblem(dir.path()), platform::SystemErrorText(EISDIR));
    EXPECT_EQ(platform::FileCreationProblem(existing + "/new.pdf"),
              platform::SystemErrorText(ENOTDIR));
    EXPECT_EQ(platform::SystemErrorText(0), QString());
}

} // namespace
