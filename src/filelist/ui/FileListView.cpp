#include "filelist/ui/FileListView.h"

#include "filelist/FileList.h"
#include "windowing/FriendlyFont.h"

#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QUrl>

namespace {

constexpr int kFixedColumnWidth = 100;

QStringList LocalFiles(const QMimeData* mime) {
    QStringList paths;
    if (mime && mime->hasUrls()) {
        for (const QUrl& url : mime->urls()) {
            if (url.isLocalFile()) {
                paths.append(url.toLocalFile());
            }
        }
    }
    return paths;
}

} // namespace

FileListView::FileListView(QWidget* parent) : QTreeView(parent) {
    setObjectName(QStringLiteral("fileListView"));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DropOnly);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    // The user does not resize the columns: the window's width sets them.
    header()->setSectionResizeMode(QHeaderView::Fixed);
}

void FileListView::setFileList(FileList* list) {
    m_list = list;
    setModel(list);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layoutColumns();
}

int FileListView::currentRow() const {
    const QModelIndex index = currentIndex();
    return index.isValid() ? index.row() : -1;
}

void FileListView::setCurrentRow(int row) {
    if (!m_list || row < 0 || row >= m_list->count()) {
        selectionModel()->clearCurrentIndex();
        clearSelection();
        return;
    }
    setCurrentIndex(m_list->index(row, 0));
}

void FileListView::layoutColumns() {
    // The viewport already leaves out a visible scroll bar.
    const int nameWidth = viewport()->width() - 2 * kFixedColumnWidth;
    setColumnWidth(FileList::NameColumn, std::max(50, nameWidth));
    setColumnWidth(FileList::ResolutionColumn, kFixedColumnWidth);
    setColumnWidth(FileList::SizeColumn, kFixedColumnWidth);
}

void FileListView::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    layoutColumns();
}

void FileListView::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    if (m_list && m_list->count() > 0) {
        return;
    }
    QPainter painter(viewport());
    const QFont font = FriendlyFont(12);
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::Text));
    const QFontMetrics metrics(font);
    const int lineHeight = metrics.height();
    QRect upper = viewport()->rect();
    upper.setBottom(upper.bottom() - qRound(1.5 * lineHeight));
    painter.drawText(upper, Qt::AlignCenter, QStringLiteral("Drop your files here"));
    QRect lower = upper;
    lower.setBottom(upper.bottom() + 3 * lineHeight);
    painter.drawText(lower, Qt::AlignCenter, QStringLiteral("( JPG, PNG, BMP, TIFF, GIF )"));
}

void FileListView::dragEnterEvent(QDragEnterEvent* event) {
    if (!LocalFiles(event->mimeData()).isEmpty()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}

void FileListView::dragMoveEvent(QDragMoveEvent* event) {
    if (!LocalFiles(event->mimeData()).isEmpty()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}

void FileListView::dropEvent(QDropEvent* event) {
    const QStringList paths = LocalFiles(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    emit filesDropped(paths);
}

void FileListView::mousePressEvent(QMouseEvent* event) {
    if (!m_list || m_list->count() == 0) {
        QTreeView::mousePressEvent(event);
        return;
    }
    const QModelIndex hit = indexAt(event->position().toPoint());
    if (event->button() == Qt::RightButton) {
        setFocus();
        if (hit.isValid()) {
            setCurrentRow(hit.row());
            emit contextMenuRequestedForRow(hit.row(), event->globalPosition().toPoint());
        }
        return;
    }
    if (!hit.isValid()) {
        // A click below the rows takes the highlight away.
        setFocus();
        setCurrentRow(-1);
        return;
    }
    QTreeView::mousePressEvent(event);
}
