/*
 * Checks how dropped text, file paths and folders turn into a list of files and a suggested PDF
 * name. The text cases need no disk, while the fixture builds a small tree in a temporary folder
 * before each of its tests and leaves the tree's location in root. Expanded paths are shortened
 * against root and joined into one string, so a single comparison covers both content and order.
 * Later tests add link loops, undecodable names and very deep nesting through POSIX calls, and the
 * last two clean up before the temporary folder goes.
 */
#include "filelist/DroppedFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A failed ASSERT returns from Touch alone, but GoogleTest records it as fatal and skips the test
// body when it happens during SetUp.
void Touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// Works on a copy because remove edits the string in place. A path outside root keeps its full
// form, as "/no/such.jpg" does below.
std::string Relative(const QStringList& paths, const QString& root) {
    std::string result;
    for (const QString& path : paths) {
        if (!result.empty()) {
            result += ' ';
        }
        result += QString(path).remove(root + '/').toStdString();
    }
    return result;
}

class DroppedFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        root = temp.path();
        // Must come before the Touch calls, since opening a file does not create its folder. b.jpg
        // is created before a.jpg, so creation order alone would not give the expected name order.
        QDir(root).mkpath("trip/sub/deeper");
        Touch(root + "/trip/b.jpg");
        Touch(root + "/trip/.hidden.png");
        Touch(root + "/trip/a.jpg");
        Touch(root + "/trip/sub/c.jpg");
        Touch(root + "/trip/sub/deeper/d.jpg");
        Touch(root + "/trip/z.jpg");
        Touch(root + "/single.jpg");
    }

    QTemporaryDir temp;
    QString root;
};

} // namespace

TEST(DroppedText, SplitsAtLineFeedsAndSkipsEmptyFields) {
    EXPECT_EQ(SplitDroppedText("/a.jpg\n\n/b c.png\n"), QStringList({"/a.jpg", "/b c.png"}));
    EXPECT_TRUE(SplitDroppedText("\n\n").isEmpty());
}

TEST(DroppedText, FileNameWithoutExtension) {
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/x/a.b.jpg", "a.b"},
        {"/x/photo.jpg.jpg", "photo"}, // every occurrence of the extension goes
#ifdef Q_OS_WIN
        {"C:\\pics\\IMG_1.JPG", "IMG_1"},
#else
        {"/x/back\\slash.jpg", "back\\slash"}, // here a backslash is part of a name
#endif
        {"/x/noextension", "noextension"},
        {"/x/my.file v2", "myfile v2"}, // an extension with a blank is none
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileNameWithoutExtension(c.path).toStdString(), c.expected) << c.path;
    }
}

TEST_F(DroppedFilesTest, SuggestsANameOnlyForOneDropOnAFreshList) {
    EXPECT_EQ(SuggestedPdfName({root + "/trip"}, 0).toStdString(), "trip.pdf");
    EXPECT_EQ(SuggestedPdfName({root + "/trip/"}, 0).toStdString(), "trip.pdf");
    EXPECT_EQ(SuggestedPdfName({"/x/a.b.jpg"}, 0).toStdString(), "a.b.pdf");
    // Two paths, or a second argument of 3, give an empty string instead of a name.
    EXPECT_EQ(SuggestedPdfName({"/x/a.jpg", "/x/b.jpg"}, 0).toStdString(), "");
    EXPECT_EQ(SuggestedPdfName({"/x/a.jpg"}, 3).toStdString(), "");
}

TEST_F(DroppedFilesTest, FolderFilesStandWhereTheFolderStoodInNameOrder) {
    // With false, trip/sub is not entered. The path that does not exist is passed through in its
    // place rather than dropped.
    const FolderExpansion flat =
        ExpandFolders({root + "/single.jpg", root + "/trip", "/no/such.jpg"}, false);
    EXPECT_EQ(Relative(flat.paths, root),
              "single.jpg trip/.hidden.png trip/a.jpg trip/b.jpg trip/z.jpg /no/such.jpg");

    // sub sorts between b.jpg and z.jpg, and the files below it fill that place as a block.
    const FolderExpansion deep = ExpandFolders({root + "/trip"}, true);
    EXPECT_EQ(Relative(deep.paths, root), "trip/.hidden.png trip/a.jpg trip/b.jpg "
                                          "trip/sub/c.jpg trip/sub/deeper/d.jpg trip/z.jpg");
    EXPECT_TRUE(deep.unusableNames.isEmpty());
}

TEST_F(DroppedFilesTest, LinksBackIntoAFolderBeingExpandedEnd) {
    // A relative target is resolved from the folder holding the link, so both links lead back to
    // trip. Following them blindly would list a.jpg again as trip/self/a.jpg, and so on.
    ASSERT_EQ(symlink("..", QFile::encodeName(root + "/trip/sub/up").constData()), 0);
    ASSERT_EQ(symlink(".", QFile::encodeName(root + "/trip/self").constData()), 0);
    const FolderExpansion deep = ExpandFolders({root + "/trip"}, true);
    EXPECT_EQ(Relative(deep.paths, root), "trip/.hidden.png trip/a.jpg trip/b.jpg "
                                          "trip/sub/c.jpg trip/sub/deeper/d.jpg trip/z.jpg");
}

TEST_F(DroppedFilesTest, NamesThatAreNotTextAreReportedAndPipesLeftOut) {
    const QByteArray folder = QFile::encodeName(root + "/odd");
    ASSERT_EQ(mkdir(folder.constData(), 0755), 0);
    // 0xE9 followed by a dot is not valid UTF-8. removeAtEnd points into this array, which
    // therefore has to be declared first and stay unchanged.
    const QByteArray latin1Name = folder + "/caf\xe9.jpg";
    FILE* file = fopen(latin1Name.constData(), "w");
    ASSERT_NE(file, nullptr);
    fclose(file);
    // Qt's own listing cannot see the name, so the temporary folder cannot remove it.
    const std::unique_ptr<const char, void (*)(const char*)> removeAtEnd(
        latin1Name.constData(), [](const char* name) { std::remove(name); });
    // The pipe is named like a picture, so its file type has to rule it out. It appears in neither
    // result list.
    ASSERT_EQ(mkfifo((folder + "/pipe.jpg").constData(), 0644), 0);
    Touch(root + "/odd/ok.jpg");

    const FolderExpansion expansion = ExpandFolders({root + "/odd"}, false);
    EXPECT_EQ(Relative(expansion.paths, root), "odd/ok.jpg");
    ASSERT_EQ(expansion.unusableNames.size(), 1);
    EXPECT_TRUE(expansion.unusableNames[0].startsWith(root + "/odd/caf"));
}

namespace {

// Removes everything below the folder open as fd, by descriptors, so that
// names deeper than a path can reach are removed too; closes fd.
void RemoveBelow(int fd) {
    // The stream takes over fd, and closedir releases both; until then fd still serves openat and
    // unlinkat.
    DIR* dir = fdopendir(fd);
    ASSERT_NE(dir, nullptr);
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        // A symbolic link is reported as DT_LNK, so it is unlinked and its target is not entered.
        if (entry->d_type == DT_DIR) {
            // The subfolder has to be emptied first, because AT_REMOVEDIR fails on a folder with
            // entries.
            RemoveBelow(openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY));
            unlinkat(fd, name.c_str(), AT_REMOVEDIR);
        } else {
            unlinkat(fd, name.c_str(), 0);
        }
    }
    closedir(dir);
}

} // namespace

TEST_F(DroppedFilesTest, FoldersDeeperThanAPathCanNameAreExpanded) {
    // 2,040 nested folders: their real path is longer than any path the
    // system resolves, though the link to the deepest one is short.
    const int levels = 2040;
    const QByteArray encodedRoot = QFile::encodeName(root);
    // Runs before the fixture destroys temp, and empties root without removing root itself.
    const std::unique_ptr<const char, void (*)(const char*)> removeAtEnd(
        encodedRoot.constData(),
        [](const char* folder) { RemoveBelow(open(folder, O_RDONLY | O_DIRECTORY)); });
    int fd = open(encodedRoot.constData(), O_RDONLY | O_DIRECTORY);
    std::string target;
    for (int i = 0; i < levels; ++i) {
        ASSERT_EQ(mkdirat(fd, "a", 0755), 0);
        const int deeper = openat(fd, "a", O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = deeper;
        // Ends at 2,040 letters and 2,039 slashes, 4,079 characters, which fits Linux's 4,096-byte
        // limit for a link's target.
        target += i == 0 ? "a" : "/a";
    }
    close(openat(fd, "deep.jpg", O_WRONLY | O_CREAT, 0644));
    close(fd);
    ASSERT_EQ(symlink(target.c_str(), (encodedRoot + "/link").constData()), 0);

    const FolderExpansion expansion = ExpandFolders({root + "/link"}, true);
    // The file is named through the link as dropped, not through the real path.
    EXPECT_EQ(Relative(expansion.paths, root), "link/deep.jpg");
    EXPECT_TRUE(expansion.unusableNames.isEmpty())
        << expansion.unusableNotes.join(' ').toStdString();

    // Dropping the outermost folder walks down until the paths grow too long,
    // and says where it had to stop.
    const FolderExpansion outer = ExpandFolders({root + "/a"}, true);
    EXPECT_TRUE(outer.paths.isEmpty());
    // deep.jpg is out of reach on this route, so the one entry is the folder where the walk
    // stopped, with its reason at the same index in unusableNotes.
    ASSERT_EQ(outer.unusableNames.size(), 1);
    EXPECT_EQ(outer.unusableNotes[0].toStdString(), "cannot be read: File name too long");
}
