#include "platform/TextFileWriter.h"

#include "QtFileContents.h"
#include "SizeLimitedChild.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdint>

using namespace testsupport;

namespace {

// The write in a child whose files may grow to `limit` bytes at most, as on a
// full disk.
ChildResult WriteWithFileSizeLimit(uint64_t limit, const QString& path, const QByteArray& bytes) {
    return RunWithFileSizeLimit(limit,
                                [&] { return platform::WriteTextFileAtomically(path, bytes); });
}

TEST(TextFileWriterTest, ReplacesTheFileWithExactlyTheBytes) {
    QTemporaryDir dir;
    const QString path = dir.filePath("out.txt");
    ASSERT_TRUE(platform::WriteTextFileAtomically(path, "old contents, longer than the new\r\n"));
    const QByteArray bytes("line one\r\nline \xC3\xA9\r\n");
    QString error;
    ASSERT_TRUE(platform::WriteTextFileAtomically(path, bytes, &error)) << error.toStdString();
    EXPECT_EQ(ReadFile(path), bytes);
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{"out.txt"});

    ASSERT_TRUE(platform::WriteTextFileAtomically(path, QByteArray()));
    EXPECT_EQ(ReadFile(path), QByteArray());
}

TEST(TextFileWriterTest, MissingFolderFailsWithAReason) {
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(platform::WriteTextFileAtomically(dir.filePath("none/out.txt"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(FolderEntries(dir.path()).isEmpty());
}

// A small file fails only when the buffer is flushed; a large one goes to the
// disk in one write that comes back short without an error being recorded.
TEST(TextFileWriterTest, WriteCutShortLeavesTheOldFileWhole) {
    struct Case {
        const char* name;
        uint64_t limit;
        qsizetype size;
    };
    const Case cases[] = {{"small", 100, 1000}, {"large", 64 * 1024, 1024 * 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("out.txt");
        const QByteArray old("previous\r\n");
        ASSERT_TRUE(platform::WriteTextFileAtomically(path, old));
        EXPECT_EQ(WriteWithFileSizeLimit(c.limit, path, QByteArray(c.size, 'a')),
                  ChildResult::Failed);
        EXPECT_EQ(ReadFile(path), old);
        EXPECT_EQ(FolderEntries(dir.path()), QStringList{"out.txt"});
    }
}

} // namespace
