/*
 * Carries out the edits of the list so that each can be undone. An edit first notes what the
 * change will upset: the rows it acts on and the id of the current item, since row numbers point
 * elsewhere afterwards. It then makes a ListChange, which copies the list as it stands, lets
 * FileList do the work, and commits with the step's text and the row to make current. A ListChange
 * made after the work would see no difference and record nothing. Undo and redo make no ListChange
 * and go straight to the list's history.
 */
#include "filelist/FileListCommands.h"

#include "filelist/FileList.h"

#include <algorithm>
#include <vector>

namespace {

// The rows a move acts on: the checked ones when any row is checked, else
// the current one; none without either.
std::vector<bool> RowsActedOn(const FileList& list, int currentRow) {
    // One flag for each row, so that a flag's index is its row. Of five rows with 1 and 3 checked
    // and row 0 current, only flags 1 and 3 are set: the current row does not count beside checked
    // ones.
    std::vector<bool> rows(static_cast<size_t>(list.count()), false);
    if (list.CountCheckedItems() > 0) {
        for (int row = 0; row < list.count(); ++row) {
            rows[static_cast<size_t>(row)] = list.isChecked(row);
        }
    } else if (currentRow >= 0 && currentRow < list.count()) {
        rows[static_cast<size_t>(currentRow)] = true;
    }
    return rows;
}

int64_t CountOf(const std::vector<bool>& rows) {
    return std::count(rows.begin(), rows.end(), true);
}

int64_t IdAt(const FileList& list, int row) {
    // An id of -1 stands for no current item; RowOf then answers -1 without searching the list.
    return row >= 0 && row < list.count() ? list.at(row).id : int64_t(-1);
}

// The row of the item that was current, after the rows moved.
int RowOf(const FileList& list, int64_t id) {
    return id >= 0 ? list.FindItem(id) : -1;
}

QString MoveText(const std::vector<bool>& rows) {
    return QStringLiteral("Move ") + FilesText(CountOf(rows));
}

} // namespace

int SortNowCommand(FileList& list, bool sortIncludingPath, bool naturalSort, int currentRow) {
    ListChange change(list, currentRow);
    list.SortFileList(sortIncludingPath, naturalSort);
    // Row 0 is returned even when the list was already in order and commit records no step.
    return change.commit(QStringLiteral("Sort"), list.count() > 0 ? 0 : -1);
}

int MoveToEndCommand(FileList& list, bool toTop, int currentRow) {
    // Here the flags serve only the count in the step's text. They must be taken before the move,
    // because they go by the old rows.
    const std::vector<bool> moving = RowsActedOn(list, currentRow);
    const int64_t currentId = IdAt(list, currentRow);
    ListChange change(list, currentRow);
    if (list.CountCheckedItems() > 0) {
        list.MoveCheckedItems(toTop);
    } else if (currentRow >= 0 && currentRow < list.count()) {
        list.MoveItem(currentRow, toTop);
    }
    return change.commit(MoveText(moving), RowOf(list, currentId));
}

int MoveByOneCommand(FileList& list, bool up, int currentRow) {
    const std::vector<bool> moving = RowsActedOn(list, currentRow);
    const int64_t currentId = IdAt(list, currentRow);
    ListChange change(list, currentRow);
    // When no row can move, the list comes out the same and commit records no step.
    list.MoveRowsByOne(moving, up);
    return change.commit(MoveText(moving), RowOf(list, currentId));
}

int ReverseCommand(FileList& list, int currentRow) {
    // Without checked rows everything is reversed; RowsActedOn would give just the current row, so
    // it is asked only when something is checked.
    std::vector<bool> reversing(static_cast<size_t>(list.count()), true);
    if (list.CountCheckedItems() > 0) {
        reversing = RowsActedOn(list, currentRow);
    }
    const int64_t currentId = IdAt(list, currentRow);
    ListChange change(list, currentRow);
    list.ReverseRows(reversing);
    return change.commit(QStringLiteral("Reverse order"), RowOf(list, currentId));
}

int RemoveCommand(FileList& list, int currentRow) {
    // This test comes before the checked rows are looked at, so without a valid current row they
    // stay in the list too.
    if (currentRow < 0 || currentRow >= list.count()) {
        return currentRow;
    }
    ListChange change(list, currentRow);
    if (list.CountCheckedItems() == 0) {
        // The count used below is the one after the deletion: deleting row 4 of five gives min(4,
        // 3) = 3, and deleting the only row gives min(0, -1) = -1, no current row.
        list.DeleteItem(currentRow);
        // The row that moved into its place, or the new last row: a second
        // Delete and the arrow keys go on from there.
        return change.commit(QStringLiteral("Remove ") + FilesText(1),
                             std::min(currentRow, list.count() - 1));
    }
    // An unchecked current row stays with its item; when its item goes, the
    // row that moved into its place becomes current.
    const int removed = list.CountCheckedItems();
    // The current item's check mark and id have to be read before the removal, after which
    // currentRow may be another item's row or none.
    const bool currentStays = !list.isChecked(currentRow);
    const int64_t currentId = list.at(currentRow).id;
    // Each checked row above moves the current place up by one. With rows 1, 3 and 4 of six
    // checked and row 4 current, two go above it, and 4 - 2 = 2 is where old row 5 now stands.
    // Were row 5 checked too, two rows would remain and the result would be the last, 1.
    int removedAbove = 0;
    for (int row = 0; row < currentRow; ++row) {
        removedAbove += list.isChecked(row) ? 1 : 0;
    }
    list.RemoveCheckedItems();
    const int current = currentStays ? list.FindItem(currentId)
                                     : std::min(currentRow - removedAbove, list.count() - 1);
    return change.commit(QStringLiteral("Remove ") + FilesText(removed), current);
}

int TurnCommand(FileList& list, int degrees, int currentRow) {
    const std::vector<bool> turning = RowsActedOn(list, currentRow);
    // Brings whole quarter turns into 0 to 3, negative ones included: 270 gives 3, -90 gives (-1 +
    // 4) % 4 = 3 as well, and 450 gives 5 % 4 = 1.
    const int quarter = ((degrees / 90) % 4 + 4) % 4;
    const QString what = quarter == 1   ? QStringLiteral("Turn right ")
                         : quarter == 3 ? QStringLiteral("Turn left ")
                                        : QStringLiteral("Turn 180° ");
    ListChange change(list, currentRow);
    list.TurnRows(turning, quarter * 90);
    return change.commit(what + FilesText(CountOf(turning)), currentRow);
}

int MirrorCommand(FileList& list, int currentRow) {
    const std::vector<bool> mirroring = RowsActedOn(list, currentRow);
    ListChange change(list, currentRow);
    list.MirrorRows(mirroring);
    return change.commit(QStringLiteral("Mirror ") + FilesText(CountOf(mirroring)), currentRow);
}

int ClearCommand(FileList& list, int currentRow) {
    ListChange change(list, currentRow);
    list.ClearFileList();
    return change.commit(QStringLiteral("Clear"), -1);
}

int CheckAllCommand(FileList& list, bool checked, int currentRow) {
    // Check marks are part of what a snapshot compares, so checking is an undo step of its own,
    // but not when all rows already stood that way.
    ListChange change(list, currentRow);
    if (checked) {
        list.CheckAllRows();
    } else {
        list.UncheckAllRows();
    }
    return change.commit(checked ? QStringLiteral("Select all") : QStringLiteral("Deselect all"),
                         currentRow);
}

int UndoCommand(FileList& list, int currentRow) {
    // On an empty history undo() would return -1 and the view would lose its current row, so
    // currentRow is handed back instead; RedoCommand does the same.
    return list.history().canUndo() ? list.history().undo(list) : currentRow;
}

int RedoCommand(FileList& list, int currentRow) {
    return list.history().canRedo() ? list.history().redo(list) : currentRow;
}
