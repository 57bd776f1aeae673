#include "filelist/FileListCommands.h"

#include "filelist/FileList.h"

#include <QAbstractItemModelTester>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Adds one 40 x 30 item per letter of `names`, as a drop does: one step.
void Add(FileList& list, const QString& names) {
    ListChange change(list, -1);
    for (int i = 0; i < names.size(); ++i) {
        FileItem item;
        item.id = list.nextId() + i;
        item.path = QStringLiteral("/pics/") + names[i];
        item.name = names[i];
        item.width = 40;
        item.height = 30;
        list.AddItemToList(item);
    }
    list.addToAddedCount(names.size());
    change.commit(QStringLiteral("Add ") + FilesText(names.size()), 0);
}

// Each row as name, turn and "m" when mirrored, and its resolution column:
// "A90m:30 x 40 B0:40 x 30".
std::string Rows(const FileList& list) {
    QStringList rows;
    for (int row = 0; row < list.count(); ++row) {
        const FileItem& item = list.at(row);
        rows << item.name + QString::number(item.turn) + (item.mirrored ? "m" : "") + ":" +
                    list.data(list.index(row, FileList::ResolutionColumn)).toString();
    }
    return rows.join(' ').toStdString();
}

int Tick(FileList& list, int row) {
    list.setData(list.index(row, FileList::NameColumn), Qt::Checked, Qt::CheckStateRole);
    return row;
}

} // namespace

// Turns act on the checked rows when any is checked, else on the current
// one; each is one step, undone and redone with the rows' order, and the
// turns go with their items through sorting and moving.
TEST(TurnCommands, TurnTheCheckedOrTheCurrentRowsAsOneStepEach) {
    FileList list;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    Add(list, "CAB");
    using L = FileList&;
    const struct {
        const char* action;
        std::function<int(FileList&, int)> run; // takes and returns the current row
        const char* rows;
        int current;
        const char* undo;
        const char* redo;
    } steps[] = {
        {"right on the current row", [](L l, int) { return TurnCommand(l, 90, 1); },
         "C0:40 x 30 A90:30 x 40 B0:40 x 30", 1, "Turn right 1 file", ""},
        {"tick C", [](L l, int) { return Tick(l, 0); }, "C0:40 x 30 A90:30 x 40 B0:40 x 30", 0,
         "Select 1 file", ""},
        {"tick B", [](L l, int) { return Tick(l, 2); }, "C0:40 x 30 A90:30 x 40 B0:40 x 30", 2,
         "Select 1 file", ""},
        {"left on the checked rows", [](L l, int c) { return TurnCommand(l, 270, c); },
         "C270:30 x 40 A90:30 x 40 B270:30 x 40", 2, "Turn left 2 files", ""},
        // Mirroring the turned picture is the opposite turn of the mirrored one.
        {"mirror", MirrorCommand, "C90m:30 x 40 A90:30 x 40 B90m:30 x 40", 2, "Mirror 2 files", ""},
        {"180°", [](L l, int c) { return TurnCommand(l, 180, c); },
         "C270m:30 x 40 A90:30 x 40 B270m:30 x 40", 2, "Turn 180° 2 files", ""},
        {"sort", [](L l, int c) { return SortNowCommand(l, false, false, c); },
         "A90:30 x 40 B270m:30 x 40 C270m:30 x 40", 0, "Sort", ""},
        {"checked to the top", [](L l, int c) { return MoveToEndCommand(l, true, c); },
         "B270m:30 x 40 C270m:30 x 40 A90:30 x 40", 2, "Move 2 files", ""},
        {"undo the move", UndoCommand, "A90:30 x 40 B270m:30 x 40 C270m:30 x 40", 0, "Sort",
         "Move 2 files"},
        {"undo the sort", UndoCommand, "C270m:30 x 40 A90:30 x 40 B270m:30 x 40", 2,
         "Turn 180° 2 files", "Sort"},
        {"undo the 180°", UndoCommand, "C90m:30 x 40 A90:30 x 40 B90m:30 x 40", 2, "Mirror 2 files",
         "Turn 180° 2 files"},
        {"undo the mirror", UndoCommand, "C270:30 x 40 A90:30 x 40 B270:30 x 40", 2,
         "Turn left 2 files", "Mirror 2 files"},
        {"redo the mirror", RedoCommand, "C90m:30 x 40 A90:30 x 40 B90m:30 x 40", 2,
         "Mirror 2 files", "Turn 180° 2 files"},
        {"mirror back", MirrorCommand, "C270:30 x 40 A90:30 x 40 B270:30 x 40", 2, "Mirror 2 files",
         ""},
        {"a full turn", [](L l, int c) { return TurnCommand(l, 90, c); },
         "C0:40 x 30 A90:30 x 40 B0:40 x 30", 2, "Turn right 2 files", ""},
    };
    int current = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.action);
        current = step.run(list, current);
        EXPECT_EQ(Rows(list), step.rows);
        EXPECT_EQ(current, step.current);
        EXPECT_EQ(list.history().undoText().toStdString(), step.undo);
        EXPECT_EQ(list.history().redoText().toStdString(), step.redo);
    }
}

TEST(TurnCommands, NoRowNoStep) {
    FileList list;
    EXPECT_EQ(TurnCommand(list, 90, -1), -1);
    Add(list, "A");
    EXPECT_EQ(MirrorCommand(list, -1), -1);
    EXPECT_EQ(list.history().undoText().toStdString(), "Add 1 file");
    EXPECT_EQ(Rows(list), "A0:40 x 30");
}
