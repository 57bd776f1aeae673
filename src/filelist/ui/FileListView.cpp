#include "filelist/ui/FileListView.h"

#include "filelist/FileList.h"
#include "filelist/ui/DragLabel.h"
#include "windowing/FriendlyFont.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>

namespace {

constexpr int kFixedColumnWidth = 100;
// How near the top or the bottom edge a dragged row scrolls the list.
constexpr int kAutoScrollMargin = 8;
// While the cursor rests in that margin the list keeps scrolling at this pace.
constexpr int kAutoScrollIntervalMs = 60;
// Where the drag label sits, from the cursor.
const QPoint kDragLabelOffset(5, 20);
// One notch of a mouse wheel.
constexpr int kWheelNotch = 120;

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
    // Rows are dragged to reorder them; files come in from file managers.
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(false);
    // Scrolling goes by whole rows: the wheel and a drag move one row at a time.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    // The user does not resize the columns: the window's width sets them.
    header()->setSectionResizeMode(QHeaderView::Fixed);
    // A row dropped on the header goes to the top; files dropped there are added.
    header()->setAcceptDrops(true);
    header()->viewport()->setAcceptDrops(true);
    header()->viewport()->installEventFilter(this);
    // The wheel over the scroll bar goes by rows as well.
    verticalScrollBar()->installEventFilter(this);

    m_autoScrollTimer.setInterval(kAutoScrollIntervalMs);
    connect(&m_autoScrollTimer, &QTimer::timeout, this, [this] {
        if (m_autoScrollDirection != 0) {
            ScrollListByRow(m_autoScrollDirection < 0);
            // Another row has come under the resting cursor.
            setDropRow(m_dragOverHeader ? -1 : indexAt(m_dragPosition).row());
        }
    });
}

FileListView::~FileListView() {
    delete m_dragLabel;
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

int FileListView::fixedColumnWidth() const {
    // 100 pixels, or what the header and a large resolution need in larger
    // fonts, so that nothing is cut off.
    const int headerMargin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header());
    const int headerText = header()->fontMetrics().horizontalAdvance(QStringLiteral("Resolution"));
    const int cellText = fontMetrics().horizontalAdvance(QStringLiteral("10000 x 10000"));
    return std::max({kFixedColumnWidth, headerText + 4 * headerMargin, cellText + 8});
}

void FileListView::layoutColumns() {
    // The viewport already leaves out the frame and a visible scroll bar, so
    // the columns fill it exactly.
    const int fixed = fixedColumnWidth();
    const int nameWidth = viewport()->width() - 2 * fixed;
    setColumnWidth(FileList::NameColumn, std::max(50, nameWidth));
    setColumnWidth(FileList::ResolutionColumn, fixed);
    setColumnWidth(FileList::SizeColumn, fixed);
}

void FileListView::resizeEvent(QResizeEvent* event) {
    // Also called when the viewport changes size, as when the vertical scroll
    // bar comes or goes.
    QTreeView::resizeEvent(event);
    layoutColumns();
}

int FileListView::HeaderHeight() const {
    return header()->height();
}

void FileListView::ScrollListByRow(bool up) {
    if (!m_list || m_list->count() == 0) {
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    // Scrolling is per row, so the bar's value is the top visible row.
    const int top = bar->value();
    if (up) {
        if (top > 0) {
            bar->setValue(top - 1);
        }
        return;
    }
    const int rowHeight = std::max(1, sizeHintForRow(0));
    const int rowsPerPage = std::max(1, viewport()->height() / rowHeight);
    if (m_list->count() > top + rowsPerPage) {
        bar->setValue(top + 1);
    }
}

void FileListView::scrollByWheel(int angleDeltaY) {
    if ((angleDeltaY > 0) != (m_wheelRemainder > 0)) {
        m_wheelRemainder = 0;
    }
    m_wheelRemainder += angleDeltaY;
    while (m_wheelRemainder >= kWheelNotch) {
        ScrollListByRow(true);
        m_wheelRemainder -= kWheelNotch;
    }
    while (m_wheelRemainder <= -kWheelNotch) {
        ScrollListByRow(false);
        m_wheelRemainder += kWheelNotch;
    }
}

void FileListView::wheelEvent(QWheelEvent* event) {
    if (event->angleDelta().y() == 0) {
        QTreeView::wheelEvent(event);
        return;
    }
    scrollByWheel(event->angleDelta().y());
    event->accept();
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
    painter.drawText(lower, Qt::AlignCenter,
                     QStringLiteral("( JPG, PNG, BMP, TIFF, GIF, HEIC, HEIF, AVIF, WebP )"));
}

void FileListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    QTreeView::drawRow(painter, option, index);
    if (index.row() != m_dropRow) {
        return;
    }
    // The row a dragged row would land above.
    const QRect row(0, option.rect.y(), viewport()->width(), option.rect.height());
    QColor highlight = palette().color(QPalette::Highlight);
    painter->save();
    painter->setPen(QPen(highlight, 1));
    highlight.setAlpha(60);
    painter->setBrush(highlight);
    painter->drawRect(row.adjusted(0, 0, -1, -1));
    painter->restore();
}

void FileListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    if (current.row() != previous.row() || current.isValid() != previous.isValid()) {
        emit currentRowChanged(current.isValid() ? current.row() : -1);
    }
}

void FileListView::mousePressEvent(QMouseEvent* event) {
    m_pressPosition = event->position().toPoint();
    if (!m_list || m_list->count() == 0) {
        QTreeView::mousePressEvent(event);
        return;
    }
    const QModelIndex hit = indexAt(m_pressPosition);
    if (event->button() == Qt::RightButton) {
        setFocus();
        if (hit.isValid()) {
            setCurrentRow(hit.row());
            emit contextMenuRequestedForRow(hit.row(), event->globalPosition().toPoint());
        }
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QTreeView::mousePressEvent(event);
        return;
    }
    if (!hit.isValid()) {
        // A click below the rows takes the highlight away.
        setFocus();
        setCurrentRow(-1);
        emit rowPressed(-1);
        return;
    }
    QTreeView::mousePressEvent(event);
    emit rowPressed(hit.row());
}

QPoint FileListView::rowMenuPosition(int row) const {
    // Below the row's start, where the eye already is, not at the cursor.
    const QRect rect = visualRect(m_list->index(row, FileList::NameColumn));
    return viewport()->mapToGlobal(QPoint(rect.left() + rect.height(), rect.bottom()));
}

void FileListView::keyPressEvent(QKeyEvent* event) {
    const bool menuKey = event->key() == Qt::Key_Menu ||
                         (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (!menuKey || !m_list || currentRow() < 0) {
        QTreeView::keyPressEvent(event);
        return;
    }
    event->accept();
    const int row = currentRow();
    scrollTo(m_list->index(row, FileList::NameColumn));
    emit contextMenuRequestedForRow(row, rowMenuPosition(row));
}

void FileListView::contextMenuEvent(QContextMenuEvent* event) {
    // The right button and the menu keys open the row's menu already, on the
    // press; the event the platform makes of them as well opens nothing more.
    event->accept();
}

void FileListView::startDrag(Qt::DropActions /*supportedActions*/) {
    startRowDrag(indexAt(m_pressPosition).row());
}

void FileListView::startRowDrag(int row) {
    if (!m_list || row < 0 || row >= m_list->count() || m_dragRow >= 0) {
        return;
    }
    setCurrentRow(row);
    m_dragRow = row;
    m_dragLabel = new DragLabel(window());
    // Always the file name, also while the rows show full paths.
    m_dragLabel->setText(m_list->at(row).name);

    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setText(QString::number(row));
    drag->setMimeData(mime);
    Qt::DropAction performed = Qt::IgnoreAction;
    if (m_dragRunner) {
        performed = m_dragRunner(*drag);
        delete drag;
    } else {
        // exec disposes of the drag object itself.
        performed = drag->exec(Qt::MoveAction, Qt::MoveAction);
    }

    delete m_dragLabel;
    m_dragRow = -1;
    m_autoScrollTimer.stop();
    m_autoScrollDirection = 0;
    setDropRow(-1);
    if (performed == Qt::IgnoreAction) {
        emit rowDragEndedWithoutDrop();
    }
}

bool FileListView::isRowDrag(const QMimeData* mime) const {
    // Only the list's own drag carries a row; text from elsewhere is refused.
    return m_dragRow >= 0 && mime && mime->hasText();
}

void FileListView::setDropRow(int row) {
    if (row != m_dropRow) {
        m_dropRow = row;
        viewport()->update();
    }
}

void FileListView::autoScrollAt(int viewportY, bool overHeader) {
    int direction = 0;
    if (overHeader || viewportY < kAutoScrollMargin) {
        direction = -1;
    } else if (viewportY >= viewport()->height() - kAutoScrollMargin) {
        direction = 1;
    }
    m_autoScrollDirection = direction;
    if (direction == 0) {
        m_autoScrollTimer.stop();
        return;
    }
    ScrollListByRow(direction < 0);
    m_autoScrollTimer.start();
}

bool FileListView::rowDragMove(QDragMoveEvent* event, bool overHeader) {
    if (!isRowDrag(event->mimeData())) {
        return false;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    const QPoint position = event->position().toPoint();
    QWidget* over = overHeader ? header()->viewport() : viewport();
    if (m_dragLabel) {
        const QPoint labelAt = over->mapToGlobal(position) + kDragLabelOffset;
        if (!m_dragLabel->isVisible() || m_dragLabel->pos() != labelAt) {
            m_dragLabel->showAt(labelAt);
        }
    }
    m_dragPosition = position;
    m_dragOverHeader = overHeader;
    autoScrollAt(position.y(), overHeader);
    setDropRow(overHeader ? -1 : indexAt(position).row());
    return true;
}

bool FileListView::rowDrop(QDropEvent* event, bool overHeader) {
    if (!isRowDrag(event->mimeData())) {
        return false;
    }
    m_autoScrollTimer.stop();
    m_autoScrollDirection = 0;
    setDropRow(-1);
    bool isNumber = false;
    const int from = event->mimeData()->text().toInt(&isNumber);
    if (!isNumber || from < 0 || from >= m_list->count()) {
        event->ignore();
        return true;
    }
    const int target = overHeader ? -1 : indexAt(event->position().toPoint()).row();
    ListChange change(*m_list, from);
    int landed = 0;
    if (target >= 0) {
        m_list->MoveItemTo(from, target);
        landed = from < target ? target - 1 : target;
    } else if (overHeader) {
        m_list->MoveItem(from, true);
        landed = 0;
    } else {
        // The empty space below the last row.
        m_list->MoveItem(from, false);
        landed = m_list->count() - 1;
    }
    change.commit(QStringLiteral("Move ") + FilesText(1), landed);
    event->setDropAction(Qt::MoveAction);
    event->accept();
    setCurrentRow(landed);
    setFocus();
    emit rowDropped(landed);
    return true;
}

void FileListView::dragEnterEvent(QDragEnterEvent* event) {
    if (rowDragMove(event, false)) {
        return;
    }
    if (!LocalFiles(event->mimeData()).isEmpty()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}

void FileListView::dragMoveEvent(QDragMoveEvent* event) {
    if (rowDragMove(event, false)) {
        return;
    }
    if (!LocalFiles(event->mimeData()).isEmpty()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}

void FileListView::dragLeaveEvent(QDragLeaveEvent* /*event*/) {
    m_autoScrollTimer.stop();
    m_autoScrollDirection = 0;
    setDropRow(-1);
}

void FileListView::dropEvent(QDropEvent* event) {
    if (rowDrop(event, false)) {
        return;
    }
    const QStringList paths = LocalFiles(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    emit filesDropped(paths);
}

bool FileListView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == verticalScrollBar() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->angleDelta().y() != 0) {
            scrollByWheel(wheel->angleDelta().y());
            wheel->accept();
            return true;
        }
    }
    if (watched != header()->viewport()) {
        return QTreeView::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* move = static_cast<QDragMoveEvent*>(event);
        if (!rowDragMove(move, true)) {
            if (!LocalFiles(move->mimeData()).isEmpty()) {
                move->setDropAction(Qt::CopyAction);
                move->accept();
            } else {
                move->ignore();
            }
        }
        return true;
    }
    case QEvent::DragLeave:
        m_autoScrollTimer.stop();
        m_autoScrollDirection = 0;
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!rowDrop(drop, true)) {
            dropEvent(drop);
        }
        return true;
    }
    default:
        return QTreeView::eventFilter(watched, event);
    }
}
