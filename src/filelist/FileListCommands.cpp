#include "filelist/FileListCommands.h"

#include "filelist/FileList.h"

#include <algorithm>

int SortNowCommand(FileList& list, bool sortIncludingPath, int /*currentRow*/) {
    list.SortFileList(sortIncludingPath);
    return list.count() > 0 ? 0 : -1;
}

int MoveToEndCommand(FileList& list, bool toTop, int currentRow) {
    if (list.CountCheckedItems() > 0) {
        // Moved rows lose the highlight; an unchecked current row keeps it.
        const bool currentStays =
            currentRow >= 0 && currentRow < list.count() && !list.isChecked(currentRow);
        const int64_t currentId = currentStays ? list.at(currentRow).id : -1;
        list.MoveCheckedItems(toTop);
        return currentStays ? list.FindItem(currentId) : -1;
    }
    if (currentRow < 0 || currentRow >= list.count()) {
        return currentRow;
    }
    list.MoveItem(currentRow, toTop);
    return currentRow;
}

int RemoveCommand(FileList& list, int currentRow) {
    if (currentRow < 0 || currentRow >= list.count()) {
        return currentRow;
    }
    if (list.CountCheckedItems() == 0) {
        list.DeleteItem(currentRow);
        // The row that moved into its place, or the new last row: a second
        // Delete and the arrow keys go on from there.
        return std::min(currentRow, list.count() - 1);
    }
    // An unchecked current row stays with its item; when its item goes, the
    // row that moved into its place becomes current.
    const bool currentStays = !list.isChecked(currentRow);
    const int64_t currentId = list.at(currentRow).id;
    int removedAbove = 0;
    for (int row = 0; row < currentRow; ++row) {
        removedAbove += list.isChecked(row) ? 1 : 0;
    }
    list.RemoveCheckedItems();
    if (currentStays) {
        return list.FindItem(currentId);
    }
    return std::min(currentRow - removedAbove, list.count() - 1);
}

int CheckAllCommand(FileList& list, bool checked, int currentRow) {
    if (checked) {
        list.CheckAllRows();
    } else {
        list.UncheckAllRows();
    }
    return currentRow;
}
