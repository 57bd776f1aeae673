#include "platform/TextFileWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QStringList Entries(const QTemporaryDir& dir) {
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Runs the write in a child whose files may grow to `limit` bytes at most,
// which stands in for a full disk (the tests run as root, whom a read-only
// folder does not stop). 0: the write reported success, 1: failure.
int WriteWithFileSizeLimit(rlim_t limit, const QString& path, const QByteArray& bytes) {
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit fileSize{limit, limit};
        setrlimit(RLIMIT_FSIZE, &fileSize);
        _exit(platform::WriteTextFileAtomically(path, bytes) ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

TEST(TextFileWriterTest, ReplacesTheFileWithExactlyTheBytes) {
    QTemporaryDir dir;
    const QString path = dir.filePath("out.txt");
    ASSERT_TRUE(platform::WriteTextFileAtomically(path, "old contents, longer than the new\r\n"));
    const QByteArray bytes("line one\r\nline \xC3\xA9\r\n");
    QString error;
    ASSERT_TRUE(platform::WriteTextFileAtomically(path, bytes, &error)) << error.toStdString();
    EXPECT_EQ(ReadAll(path), bytes);
    EXPECT_EQ(Entries(dir), QStringList{"out.txt"});

    ASSERT_TRUE(platform::WriteTextFileAtomically(path, QByteArray()));
    EXPECT_EQ(ReadAll(path), QByteArray());
}

TEST(TextFileWriterTest, MissingFolderFailsWithAReason) {
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(platform::WriteTextFileAtomically(dir.filePath("none/out.txt"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(Entries(dir).isEmpty());
}

// A small file fails only when the buffer is flushed; a large one goes to the
// disk in one write that comes back short without an error being recorded.
TEST(TextFileWriterTest, WriteCutShortLeavesTheOldFileWhole) {
    struct Case {
        const char* name;
        rlim_t limit;
        qsizetype size;
    };
    const Case cases[] = {{"small", 100, 1000}, {"large", 64 * 1024, 1024 * 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("out.txt");
        const QByteArray old("previous\r\n");
        ASSERT_TRUE(platform::WriteTextFileAtomically(path, old));
        EXPECT_EQ(WriteWithFileSizeLimit(c.limit, path, QByteArray(c.size, 'a')), 1);
        EXPECT_EQ(ReadAll(path), old);
        EXPECT_EQ(Entries(dir), QStringList{"out.txt"});
    }
}

} // namespace
