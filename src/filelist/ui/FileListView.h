#pragma once

#include "filelist/ui/DragLabel.h"

#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QTreeView>
#include <functional>

class FileList;
class QDrag;

// The list view of the main window: check boxes, full-row highlight, one
// current row, the hint while it is empty, file drops, and reordering by
// dragging a row.
class FileListView : public QTreeView {
    Q_OBJECT

  public:
    explicit FileListView(QWidget* parent = nullptr);
    ~FileListView() override;

    void setFileList(FileList* list);
    // The current row, -1 for none.
    int currentRow() const;
    void setCurrentRow(int row);
    // Column 0 takes all the width the two fixed columns leave.
    void layoutColumns();

    // Scrolls by one row, when there is a row to scroll to.
    void ScrollListByRow(bool up);
    // Height of the column header in pixels.
    int HeaderHeight() const;
    // One row per notch of the wheel, up for a positive delta; the remainder
    // of a finer wheel is kept for its next turn.
    void scrollByWheel(int angleDeltaY);

    // Runs the drag of a row and returns the action performed, Qt::IgnoreAction
    // when it was let go outside the list or cancelled. Replaceable for tests;
    // the default is QDrag::exec.
    using DragRunner = std::function<Qt::DropAction(QDrag& drag)>;
    void setDragRunner(DragRunner runner) { m_dragRunner = std::move(runner); }
    // Drags `row` as if the user had started dragging it with the mouse.
    void startRowDrag(int row);
    // The label following the cursor while a row is dragged; null otherwise.
    DragLabel* dragLabel() const { return m_dragLabel; }
    // Where the context menu of `row` opens from the keyboard, in global
    // coordinates.
    QPoint rowMenuPosition(int row) const;
    // The row a dragged row would land above, -1 for none.
    int dropHighlightRow() const { return m_dropRow; }

  signals:
    // Local files were dropped on the list, in drop order.
    void filesDropped(const QStringList& paths);
    // The right button was pressed on a row, or the Menu key or Shift+F10 on
    // the current row.
    void contextMenuRequestedForRow(int row, const QPoint& globalPosition);
    // The left button was pressed in the list, on `row` or on no row (-1).
    void rowPressed(int row);
    // The current row changed, by mouse, keyboard or program; -1 for none.
    void currentRowChanged(int row);
    // A dragged row was let go where nothing takes it, or the drag was cancelled.
    void rowDragEndedWithoutDrop();
    // A dragged row was dropped; it now stands at `row`.
    void rowDropped(int row);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Drag events of the viewport and of the header; `overHeader` for the
    // latter. True when the event was taken.
    bool rowDragMove(QDragMoveEvent* event, bool overHeader);
    bool rowDrop(QDropEvent* event, bool overHeader);
    bool isRowDrag(const QMimeData* mime) const;
    void autoScrollAt(int viewportY, bool overHeader);
    void setDropRow(int row);
    int fixedColumnWidth() const;

    FileList* m_list = nullptr;
    DragRunner m_dragRunner;
    QPointer<DragLabel> m_dragLabel;
    QPoint m_pressPosition;
    // Where the dragged row was last seen over the list.
    QPoint m_dragPosition;
    bool m_dragOverHeader = false;
    int m_dragRow = -1;
    int m_dropRow = -1;
    int m_wheelRemainder = 0;
    // Keeps scrolling while the cursor rests near an edge during a drag.
    QTimer m_autoScrollTimer;
    int m_autoScrollDirection = 0; // -1 up, 1 down, 0 none
};
