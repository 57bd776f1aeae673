#pragma once

#include "filelist/FileItem.h"

#include <QObject>
#include <QString>
#include <deque>
#include <vector>

class FileList;

// What the user edits of a row besides its place in the list. This is the one
// place that says what an undo step keeps of each row and puts back: a new
// editable fact of a row is added here and to RowEditOf / ApplyRowEdit.
struct RowEdit {
    bool checked = false;
    int turn = 0; // FileItem::turn and mirrored
    bool mirrored = false;

    bool operator==(const RowEdit&) const = default;
};

RowEdit RowEditOf(const FileItem& item);
void ApplyRowEdit(FileItem& item, const RowEdit& edit);

// "1 file", "1,000 files".
QString FilesText(int64_t count);

// The list as an undo step sees it: which items stand in which order and how
// each is edited; no item data.
struct ListSnapshot {
    struct Row {
        int64_t id = 0;
        RowEdit edit;

        bool operator==(const Row&) const = default;
    };
    std::vector<Row> rows;
    int64_t addedCount = 0;
    int64_t currentId = -1; // the item of the current row; -1 for none

    // The same rows and count; the current row is no change of the list.
    bool sameList(const ListSnapshot& other) const {
        return rows == other.rows && addedCount == other.addedCount;
    }
};

// The undo and redo steps of one list, at most kMostSteps of them, the
// oldest forgotten first. A step keeps the rows before and after its change,
// and of the items that stand on one side only (added or removed) their
// data without the preview: the history holds no image.
class ListHistory : public QObject {
    Q_OBJECT

  public:
    static constexpr size_t kMostSteps = 100;

    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    size_t undoCount() const { return m_undo.size(); }
    size_t redoCount() const { return m_redo.size(); }
    // What the next undo and redo change, e.g. "Remove 3 files"; empty for none.
    QString undoText() const;
    QString redoText() const;

    // Puts the list back as it was before the last step, or as it was after
    // the last undone one; returns the row to make current (-1 for none).
    int undo(FileList& list);
    int redo(FileList& list);

  signals:
    // A step was recorded, undone or redone.
    void changed();

  private:
    friend class ListChange;

    struct Step {
        QString what;
        ListSnapshot before;
        ListSnapshot after;
        std::vector<FileItem> oneSided;
    };

    // A new step: what was undone cannot be redone any more.
    void record(Step step);
    static int restore(FileList& list, const ListSnapshot& target,
                       const std::vector<FileItem>& oneSided);

    std::deque<Step> m_undo;
    std::vector<Step> m_redo;
};

// One change of the list recorded as an undo step: made before the change,
// committed after it.
class ListChange {
  public:
    ListChange(FileList& list, int currentRow);
    // Records the step `what` unless the list came out as it was; returns
    // currentRow, the row current after the change.
    int commit(const QString& what, int currentRow);

  private:
    FileList& m_list;
    ListSnapshot m_before;
    std::vector<FileItem> m_beforeItems;
};
