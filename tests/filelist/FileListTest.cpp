/*
 * Exercises the file list as a Qt item model and the commands that sort, check, move and remove
 * its rows. Lists are filled with small made-up items whose one-letter names let a whole row order
 * be written as a string such as "CABD". The commands take the current row and return the new one,
 * with -1 for no current row, so those tests compare the order and the returned row together. In
 * the fixture and in the move and remove tests, a model tester watches the list and aborts when a
 * change breaks Qt's rules for models.
 */
#include "filelist/FileList.h"
#include "ListRows.h"
#include "filelist/FileListCommands.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// No file is touched: the path is just text and the size is whatever the caller states. The
// default of 100 lets a test work out the total bytes from the number of rows.
FileItem MakeItem(int64_t id, const QString& path, int64_t size = 100) {
    FileItem item;
    item.id = id;
    item.path = path;
    item.name = FileNamePart(path);
    item.size = size;
    return item;
}

// A list whose items are named by the letters of `names`, ids 0, 1, 2...
void Fill(FileList& list, const QString& names) {
    for (int i = 0; i < names.size(); ++i) {
        list.AddItemToList(MakeItem(i, QStringLiteral("/pics/") + names[i]));
    }
}

// Sets the mark of each row both ways, so rows not listed are cleared and an empty string unchecks
// the whole list. This relies on the one-letter names from Fill, because contains looks for the
// item's name as a substring.
void CheckNames(FileList& list, const QString& names) {
    for (int row = 0; row < list.count(); ++row) {
        list.setChecked(row, names.contains(list.at(row).name));
    }
}

class FileListTest : public ::testing::Test {
  protected:
    FileList list;
    // Has to be declared after list: it is built on a live model and destroyed before it.
    QAbstractItemModelTester tester{&list, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

} // namespace

TEST_F(FileListTest, TotalsFollowAddAndDeleteAndClearResetsIds) {
    list.AddItemToList(MakeItem(0, "/a/x.jpg", 1000));
    list.AddItemToList(MakeItem(1, "/a/y.jpg", -1));
    list.AddItemToList(MakeItem(2, "/a/z.jpg", 24));
    // The count of added files is raised by this call, not by AddItemToList: after three additions
    // and this 3 it is 3, not 6.
    list.addToAddedCount(3);
    // The size of -1 enters the sum as it is: 1000 - 1 + 24 = 1023. Deleting the first row then
    // leaves 23.
    EXPECT_EQ(list.totalBytes(), 1023);
    list.DeleteItem(0);
    EXPECT_EQ(list.totalBytes(), 23);
    EXPECT_EQ(list.addedCount(), 3) << "removing items does not lower the count of added files";
    // FindItem takes an id and returns a row. Id 2 moved up from row 2 to row 1 when row 0 went,
    // and the deleted id 0 gives -1.
    EXPECT_EQ(list.FindItem(2), 1);
    EXPECT_EQ(list.FindItem(0), -1);
    list.ClearFileList();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.totalBytes(), 0);
    EXPECT_EQ(list.addedCount(), 0);
}

TEST_F(FileListTest, RowTextsFollowTheDisplaySettings) {
    FileItem item = MakeItem(0, "/photos/trip/beach.jpg", 2621440);
    list.AddItemToList(item);
    // The same item is changed and added again. Row 0 still shows "? x ?" afterwards, so the list
    // must hold its own copy.
    item.id = 1;
    item.width = 4000;
    item.height = 3000;
    list.AddItemToList(item);

    auto text = [&](int row, int column) {
        return list.data(list.index(row, column)).toString().toStdString();
    };
    EXPECT_EQ(text(0, FileList::NameColumn), "beach.jpg");
    EXPECT_EQ(text(0, FileList::ResolutionColumn), "? x ?");
    EXPECT_EQ(text(1, FileList::ResolutionColumn), "4000 x 3000");
    // 2,621,440 / 1,048,576 = 2.5, so a megabyte is counted as 1024 * 1024 bytes.
    EXPECT_EQ(text(0, FileList::SizeColumn), "2.5 MB");
    EXPECT_EQ(list.data(list.index(1, 0), FileList::IdRole).toLongLong(), 1);

    // Both settings change after the rows were added, so the texts have to be worked out from the
    // item when asked for, not fixed at insertion.
    list.setShowFullPath(true);
    list.setShowSizeCondensed(false);
    EXPECT_EQ(text(0, FileList::NameColumn), "/photos/trip/beach.jpg");
    EXPECT_EQ(text(0, FileList::SizeColumn), "2,621,440");
}

TEST_F(FileListTest, SortFoldsOnlyAsciiCaseAndComparesBytes) {
    // The folders run from a to f in a different order than the names, so a sort that looked at
    // the path would give another result.
    const QStringList paths = {"/b/IMG_2.jpg",         "/a/img_10.jpg", "/c/_x.jpg",
                               "/d/\u00e9t\u00e9.jpg", "/e/zoo.jpg",    "/f/Apple.jpg"};
    for (int i = 0; i < paths.size(); ++i) {
        list.AddItemToList(MakeItem(i, paths[i]));
    }
    list.SortFileList(false, false);
    QStringList names;
    for (const FileItem& item : list.items()) {
        names << item.name;
    }
    // "_" (0x5F) sorts before the letters, digits compare as characters, and
    // an accented letter's UTF-8 bytes sort after every ASCII letter.
    EXPECT_EQ(names.join(' ').toStdString(),
              "_x.jpg Apple.jpg img_10.jpg IMG_2.jpg zoo.jpg \u00e9t\u00e9.jpg");
}

TEST_F(FileListTest, SortIsStableAndCanIncludeThePath) {
    list.AddItemToList(MakeItem(0, "/z/same.jpg"));
    list.AddItemToList(MakeItem(1, "/a/same.jpg"));
    list.AddItemToList(MakeItem(2, "/m/other.jpg"));
    list.SortFileList(false, false);
    // other.jpg takes row 0. The two equal names follow in the order they were added, although /a
    // would come before /z by path.
    EXPECT_EQ(list.at(1).path.toStdString(), "/z/same.jpg");
    EXPECT_EQ(list.at(2).path.toStdString(), "/a/same.jpg");
    list.SortFileList(true, false);
    EXPECT_EQ(list.at(0).path.toStdString(), "/a/same.jpg");
    EXPECT_EQ(list.at(1).path.toStdString(), "/m/other.jpg");
    EXPECT_EQ(list.at(2).path.toStdString(), "/z/same.jpg");
}

struct SortCase {
    // Becomes part of the test's name, so it has to be unique and made of letters and digits.
    const char* name;
    std::vector<const char*> paths; // in the order they are added
    bool includingPath;
    bool natural;
    const char* sorted; // the paths after the sort, joined by blanks
};

class FileListSortTest : public ::testing::TestWithParam<SortCase> {};

TEST_P(FileListSortTest, SortsInTheChosenOrder) {
    const SortCase& c = GetParam();
    FileList list;
    for (size_t i = 0; i < c.paths.size(); ++i) {
        // The non-ASCII names are written as UTF-8 literals, so they are decoded explicitly. Ids
        // follow the order of addition.
        list.AddItemToList(MakeItem(int64_t(i), QString::fromUtf8(c.paths[i])));
    }
    list.SortFileList(c.includingPath, c.natural);
    QStringList paths;
    for (const FileItem& item : list.items()) {
        paths << item.path;
    }
    EXPECT_EQ(paths.join(' ').toStdString(), c.sorted);
}

// Natural order compares a run of digits by value: page2 comes before page10, and 01b after 1a
// because 1 equals 1 and then "a" decides. Zeros count only when all else is equal, and then the
// first run that differs rules: a1-02 precedes a01-2. Two runs here exceed a signed 64-bit
// integer, so they cannot be compared by converting them to one. Against other characters a digit
// keeps its byte value: blank 0x20, dot 0x2E, "5" 0x35, "_" 0x5F. Names that are fully equal after
// folding, such as img_9 and Img_9, stay in the order added.
INSTANTIATE_TEST_SUITE_P(
    Orders, FileListSortTest,
    ::testing::Values(
        SortCase{"NumbersByValue",
                 {"/p/page10.jpg", "/p/page2.jpg", "/p/page1.jpg", "/p/page100.jpg"},
                 false,
                 true,
                 "/p/page1.jpg /p/page2.jpg /p/page10.jpg /p/page100.jpg"},
        SortCase{"WithoutNaturalOrderDigitsAreCharacters",
                 {"/p/page10.jpg", "/p/page2.jpg", "/p/page1.jpg", "/p/page100.jpg"},
                 false,
                 false,
                 "/p/page1.jpg /p/page10.jpg /p/page100.jpg /p/page2.jpg"},
        SortCase{"LeadingZerosOnlyBreakTies",
                 {"/p/page002.jpg", "/p/page10.jpg", "/p/page02.jpg", "/p/page2.jpg",
                  "/p/page01b.jpg", "/p/page1a.jpg"},
                 false,
                 true,
                 "/p/page1a.jpg /p/page01b.jpg /p/page2.jpg /p/page02.jpg /p/page002.jpg "
                 "/p/page10.jpg"},
        SortCase{"FirstDifferingZerosDecide",
                 {"/p/a1-02.jpg", "/p/a01-2.jpg", "/p/a1-2.jpg"},
                 false,
                 true,
                 "/p/a1-2.jpg /p/a1-02.jpg /p/a01-2.jpg"},
        SortCase{"ZerosAlone",
                 {"/p/x00.jpg", "/p/x0.jpg", "/p/x1.jpg"},
                 false,
                 true,
                 "/p/x0.jpg /p/x00.jpg /p/x1.jpg"},
        SortCase{"RunsLongerThanAnyInteger",
                 {"/p/n123456789012345678901234567890.jpg", "/p/n99999999999999999999.jpg"},
                 false,
                 true,
                 "/p/n99999999999999999999.jpg /p/n123456789012345678901234567890.jpg"},
        SortCase{"CaseFoldsOnlyAscii",
                 {"/p/IMG_10.jpg", "/p/img_9.jpg", "/p/Img_9.jpg", "/p/_1.jpg"},
                 false,
                 true,
                 "/p/_1.jpg /p/img_9.jpg /p/Img_9.jpg /p/IMG_10.jpg"},
        SortCase{"NonAsciiNamesKeepTheirByteOrder",
                 {"/p/\u00e9t\u00e9 10.jpg", "/p/zoo.jpg", "/p/\u00e9t\u00e9 9.jpg",
                  "/p/\u00c9t\u00e9 1.jpg", "/p/ete 3.jpg"},
                 false,
                 true,
                 "/p/ete 3.jpg /p/zoo.jpg /p/\u00c9t\u00e9 1.jpg /p/\u00e9t\u00e9 9.jpg "
                 "/p/\u00e9t\u00e9 10.jpg"},
        SortCase{"DigitsAgainstOtherCharacters",
                 {"/p/a_.jpg", "/p/a.jpg", "/p/a5.jpg", "/p/a 5.jpg"},
                 false,
                 true,
                 "/p/a 5.jpg /p/a.jpg /p/a5.jpg /p/a_.jpg"},
        SortCase{
            "ThePathSortsNaturallyToo",
            {"/shots/day10/1.jpg", "/shots/day9/2.jpg", "/shots/day9/10.jpg", "/shots/day2/1.jpg"},
            true,
            true,
            "/shots/day2/1.jpg /shots/day9/2.jpg /shots/day9/10.jpg /shots/day10/1.jpg"},
        SortCase{
            "ThePathWithoutNaturalOrder",
            {"/shots/day10/1.jpg", "/shots/day9/2.jpg", "/shots/day9/10.jpg", "/shots/day2/1.jpg"},
            true,
            false,
            "/shots/day10/1.jpg /shots/day2/1.jpg /shots/day9/10.jpg /shots/day9/2.jpg"},
        SortCase{"NamesOnlyKeepTheFoldersOrderWhenEqual",
                 {"/z/2.jpg", "/a/10.jpg", "/m/2.jpg", "/b/02.jpg"},
                 false,
                 true,
                 "/z/2.jpg /m/2.jpg /b/02.jpg /a/10.jpg"},
        SortCase{"EmptyNameFirst",
                 {"/p/1.jpg", "/p/", "/p/0.jpg"},
                 false,
                 true,
                 "/p/ /p/0.jpg /p/1.jpg"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileListTest, CheckMarksSurviveSortAndRebuild) {
    Fill(list, "DCBA");
    // Checking all rows hands back the row it was given.
    EXPECT_EQ(CheckAllCommand(list, true, 2), 2);
    // The current row 2 held B, which lands on row 1. The command returns 0 all the same, so the
    // current row goes to the top instead of following its item.
    EXPECT_EQ(SortNowCommand(list, false, false, 2), 0);
    EXPECT_EQ(Names(list), "ABCD");
    EXPECT_EQ(CheckedNames(list), "ABCD");
    list.SetItemStatus(1, true);
    EXPECT_EQ(list.RebuildRows(), 1);
    EXPECT_EQ(CheckAllCommand(list, false, 1), 1);
    EXPECT_EQ(list.CountCheckedItems(), 0);
}

struct MoveCase {
    const char* label;
    const char* names;
    // Letters of the rows to check. When there are some, they move and the current row matters
    // only for the returned value.
    const char* checked;
    // The row before the move, or -1 for none; expectedCurrent is the row of the same item
    // afterwards.
    int currentRow;
    bool toTop;
    const char* expectedNames;
    const char* expectedChecked;
    int expectedCurrent;
};

class FileListMoveTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(FileListMoveTest, MovesToTheChosenEnd) {
    const MoveCase& c = GetParam();
    FileList list;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    Fill(list, c.names);
    CheckNames(list, c.checked);
    // The command both reorders the list and returns where the current item went, so it runs once
    // and its result is kept for the last check.
    const int current = MoveToEndCommand(list, c.toTop, c.currentRow);
    EXPECT_EQ(Names(list).toStdString(), c.expectedNames);
    EXPECT_EQ(CheckedNames(list).toStdString(), c.expectedChecked);
    EXPECT_EQ(current, c.expectedCurrent);
}

// With no checks the current row moves alone: C goes from row 2 to row 0. With B and D checked and
// D current at row 3, moving to the top gives BDACE, where D is at row 1. Moving the same two to
// the bottom with A current leaves A at row 0.
INSTANTIATE_TEST_SUITE_P(
    Commands, FileListMoveTest,
    ::testing::Values(
        MoveCase{"CurrentToTopStaysCurrent", "ABCD", "", 2, true, "CABD", "", 0},
        MoveCase{"CurrentToBottom", "ABCD", "", 1, false, "ACDB", "", 3},
        MoveCase{"CheckedToBottomKeepTheirOrder", "ABCDE", "BD", 0, false, "ACEBD", "BD", 0},
        MoveCase{"CheckedToTopKeepTheirOrder", "ABCDE", "BD", 3, true, "BDACE", "BD", 1},
        MoveCase{"CheckedAlreadyOnTop", "ABCD", "AB", -1, true, "ABCD", "AB", -1},
        MoveCase{"NoCurrentNoChecks", "ABC", "", -1, true, "ABC", "", -1},
        MoveCase{"LastRowToBottomStays", "ABC", "", 2, false, "ABC", "", 2}),
    [](const auto& info) { return info.param.label; });

TEST(FileListMoveListItem, EndsBeforeTheItemThatWasAtTarget) {
    const struct {
        // to is a gap between rows, counted before the item is taken out, so it runs from 0 to 4
        // for four rows. Moving 0 to 2 puts A before C, at final row 1. With to equal to from or
        // from + 1 the item stays put; Qt's beginMoveRows refuses such moves, so they need
        // separate handling.
        int from, to;
        const char* expected;
    } cases[] = {{0, 2, "BACD"}, {0, 4, "BCDA"}, {3, 0, "DABC"}, {2, 1, "ACBD"},
                 {1, 1, "ABCD"}, {1, 2, "ABCD"}, {3, 4, "ABCD"}};
    for (const auto& c : cases) {
        FileList list;
        QAbstractItemModelTester tester(&list,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        Fill(list, "ABCD");
        list.MoveItemTo(c.from, c.to);
        EXPECT_EQ(Names(list).toStdString(), c.expected) << c.from << " -> " << c.to;
    }
}

// In the cases with a current row, the returned row equals the number of rows left above the old
// one, limited to the new last row. With B and D removed and row 2 current, just A is left above
// it, giving 1. With D and E removed and row 4 current, three are left above, and the limit makes
// it 2.
TEST(FileListRemove, RemovesCheckedRowsOrTheCurrentRowOnly) {
    const struct {
        const char* checked;
        int currentRow;
        const char* expected;
        int expectedCurrent;
    } cases[] = {
        {"BD", 0, "ACE", 0},     // checked rows go, whichever row is current
        {"BD", 2, "ACE", 1},     // an unchecked current row stays with its item
        {"BD", 1, "ACE", 1},     // the current row was among them: C took its place
        {"BCD", 2, "AE", 1},     // and so were the rows that would have taken it
        {"DE", 4, "ABC", 2},     // the last rows went: the new last row
        {"", 2, "ABDE", 2},      // no checks: only the current row; D takes its place
        {"", 4, "ABCD", 3},      // the last row: the new last row
        {"BD", -1, "ABCDE", -1}, // no current row: nothing, despite checks
    };
    for (const auto& c : cases) {
        FileList list;
        QAbstractItemModelTester tester(&list,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        Fill(list, "ABCDE");
        CheckNames(list, c.checked);
        EXPECT_EQ(RemoveCommand(list, c.currentRow), c.expectedCurrent) << c.checked;
        EXPECT_EQ(Names(list).toStdString(), c.expected) << c.checked;
        // Items from Fill have the default size of 100, so the total must have dropped by 100 for
        // each removed row.
        EXPECT_EQ(list.totalBytes(), 100 * list.count());
    }
}

TEST_F(FileListTest, CheckBoxIsEditableThroughTheModel) {
    Fill(list, "AB");
    // Created after Fill, so the count covers just the change made by setData.
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(list.setData(list.index(1, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(list.isChecked(1));
    EXPECT_EQ(changed.count(), 1);
    // Column 2 has no check box, so the same request is refused there.
    EXPECT_FALSE(list.setData(list.index(1, 2), Qt::Checked, Qt::CheckStateRole));
}
