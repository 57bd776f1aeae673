#include "filelist/FileListCommands.h"

#include "filelist/FileList.h"

int SortNowCommand(FileList& list, bool sortIncludingPath, bool naturalSort, int /*currentRow*/) {
    list.SortFileList(sortIncludingPath, naturalSort);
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
    if (list.CountCheckedItems() > 0) {
        const bool currentStays = !list.isChecked(currentRow);
        const int64_t currentId = list.at(currentRow).id;
        list.RemoveCheckedItems();
        return currentStays ? list.FindItem(currentId) : -1;
    }
    list.DeleteItem(currentRow);
    return -1;
}

int CheckAllCommand(FileList& list, bool checked, int currentRow) {
    if (checked) {
        list.CheckAllRows();
    } else {
        list.UncheckAllRows();
    }
    return currentRow;
}
