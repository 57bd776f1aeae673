#include "filelist/ListHistory.h"
#include "ListRows.h"

#include "filelist/FileList.h"
#include "filelist/FileListCommands.h"

#include <QAbstractItemModelTester>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Adds one item per letter of `names`, as a drop does: one step.
int Add(FileList& list, const QString& names, int currentRow) {
    ListChange change(list, currentRow);
    for (int i = 0; i < names.size(); ++i) {
        FileItem item;
        item.id = list.nextId() + i;
        item.path = QStringLiteral("/pics/") + names[i];
        item.name = names[i];
        item.size = 100;
        item.preview = QImage(4, 4, QImage::Format_RGB32);
        list.AddItemToList(item);
    }
    list.addToAddedCount(names.size());
    return change.commit(QStringLiteral("Add ") + FilesText(names.size()), 0);
}

// A tick of the row's box, as the view makes it.
int Tick(FileList& list, int row, bool checked) {
    list.setData(list.index(row, FileList::NameColumn), checked ? Qt::Checked : Qt::Unchecked,
                 Qt::CheckStateRole);
    return row;
}

struct Step {
    const char* action;
    std::function<int(FileList&, int)> run; // takes and returns the current row
    const char* names;
    const char* checked;
    int current;
    const char* undo; // the undo text afterwards, "" for none
    const char* redo;
};

} // namespace

TEST(ListHistory, EveryCommandIsUndoneAndRedoneInTurn) {
    FileList list;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    using L = FileList&;
    const Step steps[] = {
        {"add", [](L l, int c) { return Add(l, "DBAC", c); }, "DBAC", "", 0, "Add 4 files", ""},
        {"select C", [](L l, int) { return Tick(l, 3, true); }, "DBAC", "C", 3, "Select 1 file",
         ""},
        {"up", [](L l, int c) { return MoveByOneCommand(l, true, c); }, "DBCA", "C", 2,
         "Move 1 file", ""},
        {"undo", UndoCommand, "DBAC", "C", 3, "Select 1 file", "Move 1 file"},
        {"undo", UndoCommand, "DBAC", "", 3, "Add 4 files", "Select 1 file"},
        {"redo", RedoCommand, "DBAC", "C", 3, "Select 1 file", "Move 1 file"},
        {"sort clears the redo", [](L l, int c) { return SortNowCommand(l, false, false, c); },
         "ABCD", "C", 0, "Sort", ""},
        {"select all", [](L l, int c) { return CheckAllCommand(l, true, c); }, "ABCD", "ABCD", 0,
         "Select all", ""},
        {"deselect A", [](L l, int) { return Tick(l, 0, false); }, "ABCD", "BCD", 0,
         "Deselect 1 file", ""},
        {"reverse the checked", ReverseCommand, "ADCB", "DCB", 0, "Reverse order", ""},
        {"to bottom", [](L l, int c) { return MoveToEndCommand(l, false, c); }, "ADCB", "DCB", 0,
         "Reverse order", ""}, // nothing moved: no step
        {"remove", [](L l, int) { return RemoveCommand(l, 2); }, "A", "", 0, "Remove 3 files", ""},
        {"undo", UndoCommand, "ADCB", "DCB", 2, "Reverse order", "Remove 3 files"},
        {"undo", UndoCommand, "ABCD", "BCD", 0, "Deselect 1 file", "Reverse order"},
        {"redo", RedoCommand, "ADCB", "DCB", 0, "Reverse order", "Remove 3 files"},
        {"deselect all", [](L l, int c) { return CheckAllCommand(l, false, c); }, "ADCB", "", 0,
         "Deselect all", ""},
        {"reverse all", ReverseCommand, "BCDA", "", 3, "Reverse order", ""},
        {"clear", ClearCommand, "", "", -1, "Clear", ""},
        {"undo", UndoCommand, "BCDA", "", 3, "Reverse order", "Clear"},
        {"add E", [](L l, int) { return Add(l, "E", -1); }, "BCDAE", "", 0, "Add 1 file", ""},
        {"undo", UndoCommand, "BCDA", "", -1, "Reverse order", "Add 1 file"},
        {"undo", UndoCommand, "ADCB", "", 0, "Deselect all", "Reverse order"},
    };
    int current = -1;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.action);
        current = step.run(list, current);
        EXPECT_EQ(Names(list).toStdString(), step.names);
        EXPECT_EQ(CheckedNames(list).toStdString(), step.checked);
        EXPECT_EQ(current, step.current);
        EXPECT_EQ(list.history().undoText().toStdString(), step.undo);
        EXPECT_EQ(list.history().redoText().toStdString(), step.redo);
        EXPECT_EQ(list.totalBytes(), 100 * list.count());
    }
}

TEST(ListHistory, KeepsTheLastHundredSteps) {
    FileList list;
    Add(list, "ABC", -1);
    for (int i = 0; i < 105; ++i) {
        // Swaps A and B, then back.
        MoveByOneCommand(list, i % 2 == 0 ? false : true, i % 2);
    }
    EXPECT_EQ(list.history().undoCount(), ListHistory::kMostSteps);
    for (size_t i = 0; i < ListHistory::kMostSteps; ++i) {
        UndoCommand(list, 0);
    }
    EXPECT_FALSE(list.history().canUndo());
    // The oldest steps, the drop among them, are forgotten: the list stays as
    // the fifth move left it.
    EXPECT_EQ(Names(list).toStdString(), "BAC");
    EXPECT_EQ(UndoCommand(list, 1), 1);
    EXPECT_EQ(list.history().redoCount(), ListHistory::kMostSteps);
}

TEST(ListHistory, ANewDropClearsTheRedoSteps) {
    FileList list;
    Add(list, "AB", -1);
    Add(list, "C", 0);
    UndoCommand(list, 0);
    ASSERT_TRUE(list.history().canRedo());
    Add(list, "D", 0);
    EXPECT_FALSE(list.history().canRedo());
    EXPECT_EQ(Names(list).toStdString(), "ABD");
    UndoCommand(list, 0);
    UndoCommand(list, 0);
    EXPECT_EQ(Names(list).toStdString(), "");
    EXPECT_EQ(list.addedCount(), 0) << "the first drop offers a PDF name again";
}

TEST(ListHistory, KeepsNoPreviewOfTheItemsItPutsBack) {
    FileList list;
    Add(list, "ABC", -1);
    EXPECT_EQ(RemoveCommand(list, 1), 1);
    EXPECT_EQ(UndoCommand(list, 1), 1);
    ASSERT_EQ(Names(list).toStdString(), "ABC");
    // Items that stayed in the list keep their previews; the removed one
    // comes back without.
    EXPECT_FALSE(list.at(0).preview.isNull());
    EXPECT_TRUE(list.at(1).preview.isNull());
    EXPECT_FALSE(list.at(2).preview.isNull());

    // A clear forgets the count of added files, and its undo brings it back;
    // the ids go on after the cleared ones.
    ClearCommand(list, 0);
    EXPECT_EQ(list.addedCount(), 0);
    UndoCommand(list, -1);
    EXPECT_EQ(list.addedCount(), 3);
    Add(list, "D", 0);
    EXPECT_EQ(list.at(3).id, 3);
    EXPECT_EQ(list.FindItem(1), 1);
}

TEST(ListHistory, MoveByOneKeepsBlocksAtTheEnds) {
    const struct {
        const char* checked;
        int current;
        bool up;
        const char* expected;
        int expectedCurrent;
    } cases[] = {
        {"", 2, true, "ACBDE", 1},      // the current row, no checks
        {"", 0, true, "ABCDE", 0},      // already at the top
        {"", 4, false, "ABCDE", 4},     // already at the bottom
        {"BD", 3, true, "BADCE", 2},    // each checked row passes one still row
        {"ABD", 0, true, "ABDCE", 0},   // A and B stay on top; D still moves
        {"CE", 0, false, "ABDCE", 0},   // E stays at the bottom; C moves; A stays current
        {"BC", 1, false, "ADBCE", 2},   // a block moves as one
        {"", -1, true, "ABCDE", -1},    // nothing current, nothing checked
        {"ABCDE", 2, true, "ABCDE", 2}, // all checked: nothing moves
    };
    for (const auto& c : cases) {
        FileList list;
        QAbstractItemModelTester tester(&list,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        Add(list, "ABCDE", -1);
        for (int row = 0; row < list.count(); ++row) {
            list.setChecked(row, QString::fromLatin1(c.checked).contains(list.at(row).name));
        }
        EXPECT_EQ(MoveByOneCommand(list, c.up, c.current), c.expectedCurrent) << c.checked;
        EXPECT_EQ(Names(list).toStdString(), c.expected) << c.checked << " " << c.current;
        EXPECT_EQ(CheckedNames(list).toStdString(), c.checked);
    }
}
