#pragma once

#include <QStringList>
#include <QTreeView>

class FileList;

// The list view of the main window: check boxes, full-row highlight, one
// current row, the hint while it is empty, and file drops.
class FileListView : public QTreeView {
    Q_OBJECT

  public:
    explicit FileListView(QWidget* parent = nullptr);

    void setFileList(FileList* list);
    // The current row, -1 for none.
    int currentRow() const;
    void setCurrentRow(int row);
    // Column 0 takes all the width the two fixed columns leave.
    void layoutColumns();

  signals:
    // Local files were dropped on the list, in drop order.
    void filesDropped(const QStringList& paths);
    // The right button was pressed on a row.
    void contextMenuRequestedForRow(int row, const QPoint& globalPosition);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    FileList* m_list = nullptr;
};
