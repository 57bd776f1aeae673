#pragma once

#include "filelist/FileItem.h"
#include "filelist/ListHistory.h"

#include <QAbstractTableModel>
#include <vector>

// The ordered list of image files, one item per row, and the model that the
// list view shows. Row i always shows item i. The view owns the current row;
// operations that depend on it take it as an argument and return the row that
// should be current afterwards (-1 for none).
class FileList : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column { NameColumn = 0, ResolutionColumn = 1, SizeColumn = 2, ColumnCount = 3 };
    // Role under which each row answers its item's id.
    static constexpr int IdRole = Qt::UserRole + 1;

    explicit FileList(QObject* parent = nullptr);
    ~FileList() override;

    // How the rows show their items; changing either rebuilds the rows.
    void setShowFullPath(bool showFullPath);
    void setShowSizeCondensed(bool showSizeCondensed);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    const std::vector<FileItem>& items() const { return m_items; }
    int count() const { return static_cast<int>(m_items.size()); }
    const FileItem& at(int row) const { return m_items[static_cast<size_t>(row)]; }
    int64_t totalBytes() const { return m_totalBytes; }
    int64_t addedCount() const { return m_addedCount; }
    // Called once per drop with the number of files the drop added, so that
    // every id of one drop is computed from the same base.
    void addToAddedCount(int64_t added);
    // The base of the ids of the next drop: ids never repeat in one list, not
    // even after it was cleared, so that its undo history tells every item
    // apart.
    int64_t nextId() const { return m_nextId; }

    // The undo history of the list's commands.
    ListHistory& history() { return m_history; }
    const ListHistory& history() const { return m_history; }
    // Replaces every row at once, as an undo or a redo does.
    void replaceItems(std::vector<FileItem> items, int64_t addedCount);

    // The texts of an item's three columns.
    QString rowText(const FileItem& item, int column) const;

    void AddItemToList(const FileItem& item);
    // The row of the item with this id, or -1.
    int FindItem(int64_t id) const;
    void DeleteItem(int row);
    void ClearFileList();
    // Sorts by name, or by path when includingPath; with natural, runs of
    // digits compare by their value.
    void SortFileList(bool includingPath, bool natural);
    // Re-applies the items' row states: returns the row that should be current
    // (the last item flagged current), or -1.
    int RebuildRows();

    // Moves the item at `from` so that it stands before the item that was at
    // `to`, or at the end when `to` is the item count.
    void MoveListItem(int from, int to);
    void MoveItemTo(int from, int to);
    void MoveItem(int row, bool toTop);

    bool isChecked(int row) const;
    void setChecked(int row, bool checked);
    int CountCheckedItems() const;
    void MoveCheckedItems(bool toTop);
    // Moves each of the rows marked in `moving` one place up or down, past
    // the nearest row that does not move; a block at the list's end stays.
    void MoveRowsByOne(const std::vector<bool>& moving, bool up);
    // Reverses the order of the rows marked in `reversing` among their places.
    void ReverseRows(const std::vector<bool>& reversing);
    // Turns the pictures of the rows marked in `rows` clockwise by `degrees`
    // (a multiple of 90), or mirrors them left to right, on top of what the
    // user did to them so far.
    void TurnRows(const std::vector<bool>& rows, int degrees);
    void MirrorRows(const std::vector<bool>& rows);
    // Gives the item of `row` its preview again (one put back by an undo).
    void setPreview(int row, QImage preview);
    void RemoveCheckedItems();
    void CheckAllRows();
    void UncheckAllRows();
    // Stores the row state of the clicked current row in its item.
    void SetItemStatus(int row, bool isCurrent);

  signals:
    // The item count or the total size changed: the status bar follows.
    void totalsChanged();

  private:
    void setAllChecked(bool checked);
    // Puts the item at old position order[i] at row i.
    void reorder(const std::vector<size_t>& order);

    std::vector<FileItem> m_items;
    int64_t m_totalBytes = 0;
    int64_t m_addedCount = 0;
    int64_t m_nextId = 0;
    ListHistory m_history;
    bool m_showFullPath = false;
    bool m_showSizeCondensed = true;
};
