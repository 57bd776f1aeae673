/*
 * Records changes of the list as undo steps and puts them back. ListChange copies the list before
 * a change; its commit compares that with the list afterwards and, if they differ, gives
 * ListHistory both snapshots and the items found on one side only. Undo and redo pass a step
 * between two stacks, and restore rebuilds the whole list from the step's before or after
 * snapshot. Items are matched by id throughout, so an item must keep its id for as long as a step
 * refers to it.
 */
#include "filelist/ListHistory.h"

#include "filelist/FileList.h"
#include "filelist/NumberFormat.h"

#include <unordered_map>
#include <unordered_set>

RowEdit RowEditOf(const FileItem& item) {
    RowEdit edit;
    edit.checked = (item.rowState & RowStateChecked) != 0;
    edit.turn = item.turn;
    edit.mirrored = item.mirrored;
    return edit;
}

void ApplyRowEdit(FileItem& item, const RowEdit& edit) {
    // Only the checked bit is set or cleared; the other bits of rowState stay as the item has
    // them.
    item.rowState =
        edit.checked ? (item.rowState | RowStateChecked) : (item.rowState & ~RowStateChecked);
    item.turn = edit.turn;
    item.mirrored = edit.mirrored;
}

QString FilesText(int64_t count) {
    return FormatThousands(count) +
           (count == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
}

namespace {

ListSnapshot SnapshotOf(const FileList& list, int currentRow) {
    ListSnapshot snapshot;
    snapshot.rows.reserve(list.items().size());
    for (const FileItem& item : list.items()) {
        snapshot.rows.push_back({item.id, RowEditOf(item)});
    }
    snapshot.addedCount = list.addedCount();
    // The id is kept rather than the row, so that restore can find the item's place in the rebuilt
    // list.
    snapshot.currentId =
        currentRow >= 0 && currentRow < list.count() ? list.at(currentRow).id : int64_t(-1);
    return snapshot;
}

std::unordered_set<int64_t> IdsOf(const ListSnapshot& snapshot) {
    std::unordered_set<int64_t> ids;
    for (const ListSnapshot::Row& row : snapshot.rows) {
        ids.insert(row.id);
    }
    return ids;
}

} // namespace

QString ListHistory::undoText() const {
    return m_undo.empty() ? QString() : m_undo.back().what;
}

QString ListHistory::redoText() const {
    return m_redo.empty() ? QString() : m_redo.back().what;
}

void ListHistory::record(Step step) {
    // The undone steps start from a list that the new change has replaced, so they no longer fit.
    m_redo.clear();
    m_undo.push_back(std::move(step));
    while (m_undo.size() > kMostSteps) {
        m_undo.pop_front();
    }
    emit changed();
}

int ListHistory::restore(FileList& list, const ListSnapshot& target,
                         const std::vector<FileItem>& oneSided) {
    // The list stands as the step left it: an item of the target is either
    // still in it (with its preview) or one the step kept aside.
    std::unordered_map<int64_t, const FileItem*> available;
    // The list's own items go in first, and emplace keeps the first entry for an id, so an item
    // with its preview wins over a copy kept without one. The pointers hold until replaceItems, by
    // which time the items have been copied.
    for (const FileItem& item : list.items()) {
        available.emplace(item.id, &item);
    }
    for (const FileItem& item : oneSided) {
        available.emplace(item.id, &item);
    }
    std::vector<FileItem> items;
    items.reserve(target.rows.size());
    int current = -1;
    for (const ListSnapshot::Row& row : target.rows) {
        const auto found = available.find(row.id);
        if (found == available.end()) {
            continue; // cannot happen while every change goes through ListChange
        }
        if (row.id == target.currentId) {
            current = static_cast<int>(items.size());
        }
        items.push_back(*found->second);
        // The copied item carries its present edits, which may be those of the other side of the
        // step; the snapshot's are put over them.
        ApplyRowEdit(items.back(), row.edit);
    }
    list.replaceItems(std::move(items), target.addedCount);
    return current;
}

int ListHistory::undo(FileList& list) {
    if (m_undo.empty()) {
        return -1;
    }
    Step step = std::move(m_undo.back());
    m_undo.pop_back();
    // For a removal of B from A, B, C, restore takes A and C from the list and B from oneSided.
    // The step then goes to m_redo whole, since its after snapshot serves the redo.
    const int current = restore(list, step.before, step.oneSided);
    m_redo.push_back(std::move(step));
    emit changed();
    return current;
}

int ListHistory::redo(FileList& list) {
    if (m_redo.empty()) {
        return -1;
    }
    Step step = std::move(m_redo.back());
    m_redo.pop_back();
    const int current = restore(list, step.after, step.oneSided);
    // Pushed directly and not through record, which would clear the steps still waiting to be
    // redone.
    m_undo.push_back(std::move(step));
    emit changed();
    return current;
}

// The items are copied in full because a removed one can no longer be read from the list at
// commit. The list is held by reference and must outlive this object.
ListChange::ListChange(FileList& list, int currentRow)
    : m_list(list), m_before(SnapshotOf(list, currentRow)), m_beforeItems(list.items()) {}

int ListChange::commit(const QString& what, int currentRow) {
    ListSnapshot after = SnapshotOf(m_list, currentRow);
    if (after.sameList(m_before)) {
        return currentRow;
    }
    const std::unordered_set<int64_t> beforeIds = IdsOf(m_before);
    const std::unordered_set<int64_t> afterIds = IdsOf(after);
    std::vector<FileItem> oneSided;
    for (const FileItem& item : m_beforeItems) {
        if (!afterIds.contains(item.id)) {
            oneSided.push_back(item);
        }
    }
    for (const FileItem& item : m_list.items()) {
        if (!beforeIds.contains(item.id)) {
            oneSided.push_back(item);
        }
    }
    for (FileItem& item : oneSided) {
        item.preview = QImage();
    }
    // The snapshot is moved out of this object, so a ListChange can be committed only once.
    m_list.history().record({what, std::move(m_before), std::move(after), std::move(oneSided)});
    return currentRow;
}
