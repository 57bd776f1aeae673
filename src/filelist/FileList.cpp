/*
 * Keeps the image files in one vector and presents it to Qt views as a three-column table.
 * Structural changes are wrapped in the matching begin and end calls or layout signals, so that
 * views and persistent indexes follow the rows. Sorting, gathering checked rows, shifting and
 * reversing only compute a permutation of old positions and leave the move itself to reorder.
 * Changes to the set of items also keep the byte total in step and emit totalsChanged once the
 * model is consistent again. Here only setData opens an undo step itself; the other operations
 * change the list without recording it.
 */
#include "filelist/FileList.h"

#include "filelist/NumberFormat.h"
#include "imaging/ExifOrientation.h"

#include <algorithm>

int EditOrientationOf(const FileItem& item) {
    return imaging::EditOrientation(item.turn, item.mirrored);
}

QString FileNamePart(const QString& path) {
#ifdef Q_OS_WIN
    const qsizetype cut =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
#else
    // Here a backslash is an ordinary character of a file name.
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
#endif
    // Without a separator cut is -1, so the whole text is the name; a path that ends in a
    // separator gives an empty name.
    return path.mid(cut + 1);
}

namespace {

// Sort key: UTF-8 bytes with only the ASCII capitals folded, so that accented
// letters keep their byte order and "_" sorts before "a".
QByteArray SortKey(const QString& text) {
    QByteArray key = text.toUtf8();
    for (char& byte : key) {
        // The bytes of a multi-byte UTF-8 character all lie above the ASCII range, so this test
        // cannot damage one.
        if (byte >= 'A' && byte <= 'Z') {
            byte = static_cast<char>(byte - 'A' + 'a');
        }
    }
    return key;
}

bool KeyLess(const QByteArray& left, const QByteArray& right) {
    return std::lexicographical_compare(
        left.begin(), left.end(), right.begin(), right.end(), [](char a, char b) {
            // Plain char may be signed, which would make the bytes of accented letters negative
            // and sort them before all ASCII ones.
            return static_cast<unsigned char>(a) < static_cast<unsigned char>(b);
        });
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The end of the run of digits that starts at `start`.
qsizetype DigitRunEnd(const QByteArray& key, qsizetype start) {
    qsizetype end = start;
    while (end < key.size() && IsDigit(key[end])) {
        ++end;
    }
    return end;
}

// The natural order of the file managers: a run of digits compares with a run
// of digits by its value, whatever its length; everything else compares as in
// KeyLess. Of two keys that are equal so, the first run whose leading zeros
// differ decides, the one with fewer zeros first ("page2" before "page02").
bool NaturalKeyLess(const QByteArray& left, const QByteArray& right) {
    int zerosTieBreak = 0; // < 0: left first, > 0: right first
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < left.size() && j < right.size()) {
        // A digit against a non-digit is compared as a plain byte; only two runs that start at the
        // same step are compared by value. For "img2" and "img10" the runs have 1 and 2 digits, so
        // "img2" comes first.
        if (!IsDigit(left[i]) || !IsDigit(right[j])) {
            const auto a = static_cast<unsigned char>(left[i]);
            const auto b = static_cast<unsigned char>(right[j]);
            if (a != b) {
                return a < b;
            }
            ++i;
            ++j;
            continue;
        }
        const qsizetype leftEnd = DigitRunEnd(left, i);
        const qsizetype rightEnd = DigitRunEnd(right, j);
        // The value's digits start after the leading zeros; a run of zeros
        // keeps its last one.
        qsizetype leftValue = i;
        // Stopping one short of the end leaves "000" the value "0", so that it equals a plain "0"
        // with two leading zeros to spare.
        while (leftValue + 1 < leftEnd && left[leftValue] == '0') {
            ++leftValue;
        }
        qsizetype rightValue = j;
        while (rightValue + 1 < rightEnd && right[rightValue] == '0') {
            ++rightValue;
        }
        // Without leading zeros, the longer run is the larger number; runs of
        // one length compare digit by digit. No run is ever read as a number,
        // so that any length works.
        const qsizetype leftDigits = leftEnd - leftValue;
        const qsizetype rightDigits = rightEnd - rightValue;
        if (leftDigits != rightDigits) {
            return leftDigits < rightDigits;
        }
        for (qsizetype k = 0; k < leftDigits; ++k) {
            if (left[leftValue + k] != right[rightValue + k]) {
                return left[leftValue + k] < right[rightValue + k];
            }
        }
        const qsizetype leftZeros = leftValue - i;
        const qsizetype rightZeros = rightValue - j;
        // Only the first difference counts. For "a01b2" and "a1b02" the first run sets 1, the
        // second is ignored, and "a1b02" comes first.
        if (zerosTieBreak == 0 && leftZeros != rightZeros) {
            zerosTieBreak = leftZeros < rightZeros ? -1 : 1;
        }
        i = leftEnd;
        j = rightEnd;
    }
    // The key that ends first goes first, and this outranks the zeros: "page02" comes before
    // "page2b". When the left key is the one with text to spare, j has reached the end and the
    // answer is false.
    if (i < left.size() || j < right.size()) {
        return j < right.size();
    }
    return zerosTieBreak < 0;
}

} // namespace

FileList::FileList(QObject* parent) : QAbstractTableModel(parent) {}

FileList::~FileList() = default;

void FileList::setShowFullPath(bool showFullPath) {
    // An unchanged value must not rebuild: a model reset makes the views drop their selection and
    // current row.
    if (m_showFullPath != showFullPath) {
        m_showFullPath = showFullPath;
        RebuildRows();
    }
}

void FileList::setShowSizeCondensed(bool showSizeCondensed) {
    if (m_showSizeCondensed != showSizeCondensed) {
        m_showSizeCondensed = showSizeCondensed;
        RebuildRows();
    }
}

int FileList::rowCount(const QModelIndex& parent) const {
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : count();
}

int FileList::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString FileList::rowText(const FileItem& item, int column) const {
    switch (column) {
    case NameColumn:
        return m_showFullPath ? item.path : item.name;
    case ResolutionColumn:
        if (item.width == 0) {
            return QStringLiteral("? x ?");
        }
        // The picture as the user turned it.
        if (imaging::IsSideways(EditOrientationOf(item))) {
            return QString::number(item.height) + QStringLiteral(" x ") +
                   QString::number(item.width);
        }
        return QString::number(item.width) + QStringLiteral(" x ") + QString::number(item.height);
    case SizeColumn:
        return m_showSizeCondensed ? FormatSize(item.size, 1) : FormatThousands(item.size);
    default:
        return {};
    }
}

QVariant FileList::data(const QModelIndex& index, int role) const {
    // at() does not check its row, so indexes that are invalid, out of range or of another model
    // must be turned away here.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const FileItem& item = at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return rowText(item, index.column());
    case Qt::ToolTipRole:
        if (index.column() == NameColumn) {
            return item.path;
        }
        // The size shown is the first page's.
        if (index.column() == ResolutionColumn && item.pageCount > 1) {
            return QStringLiteral("%1 pages, the first of %2")
                .arg(item.pageCount)
                .arg(rowText(item, index.column()));
        }
        return {};
    case Qt::CheckStateRole:
        if (index.column() == NameColumn) {
            return (item.rowState & RowStateChecked) ? Qt::Checked : Qt::Unchecked;
        }
        // An empty answer, unlike Unchecked, keeps the view from drawing a check box in the other
        // columns.
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == NameColumn) {
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        }
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    case IdRole:
        return QVariant::fromValue<qlonglong>(item.id);
    default:
        return {};
    }
}

bool FileList::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || index.column() != NameColumn ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return false;
    }
    // A tick in the list is a change of its own, undone by itself.
    const bool checked = value.value<Qt::CheckState>() == Qt::Checked;
    // The change is opened before the tick is altered and committed after it, so the order of
    // these three calls matters. Any value other than Checked clears the tick.
    ListChange change(*this, index.row());
    setChecked(index.row(), checked);
    change.commit((checked ? QStringLiteral("Select ") : QStringLiteral("Deselect ")) +
                      FilesText(1),
                  index.row());
    return true;
}

Qt::ItemFlags FileList::flags(const QModelIndex& index) const {
    // The invalid index stands for the space outside the rows. As only it accepts drops, a drop
    // cannot land on an item and replace or overwrite it.
    if (!index.isValid()) {
        return Qt::ItemIsDropEnabled;
    }
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (index.column() == NameColumn) {
        result |= Qt::ItemIsUserCheckable;
    }
    return result;
}

QVariant FileList::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
    case NameColumn:
        return QStringLiteral("Filename");
    case ResolutionColumn:
        return QStringLiteral("Resolution");
    case SizeColumn:
        return QStringLiteral("Size");
    default:
        return {};
    }
}

void FileList::addToAddedCount(int64_t added) {
    // The two counters part when the list is cleared or replaced, which resets the first but not
    // the second. After a drop of 3, a clear and a drop of 2, m_addedCount is 2 and m_nextId is 5.
    m_addedCount += added;
    m_nextId += added;
}

void FileList::replaceItems(std::vector<FileItem> items, int64_t addedCount) {
    beginResetModel();
    m_items = std::move(items);
    // The total is summed anew because the incoming items need not be related to the old ones.
    // m_nextId stays as it is, so that ids handed out before an undo are not given out again.
    m_totalBytes = 0;
    for (const FileItem& item : m_items) {
        m_totalBytes += item.size;
    }
    m_addedCount = addedCount;
    endResetModel();
    emit totalsChanged();
}

// Appends a copy as the last row. The added count and the id base are left alone: the caller
// advances them once per drop through addToAddedCount.
void FileList::AddItemToList(const FileItem& item) {
    const int row = count();
    beginInsertRows({}, row, row);
    m_items.push_back(item);
    m_totalBytes += item.size;
    endInsertRows();
    emit totalsChanged();
}

int FileList::FindItem(int64_t id) const {
    for (int row = 0; row < count(); ++row) {
        if (at(row).id == id) {
            return row;
        }
    }
    return -1;
}

void FileList::DeleteItem(int row) {
    if (row < 0 || row >= count()) {
        return;
    }
    beginRemoveRows({}, row, row);
    // Must come before the erase, after which this row holds the next item or none. m_addedCount
    // is not lowered, so a list emptied by deleting still counts as having received files.
    m_totalBytes -= at(row).size;
    m_items.erase(m_items.begin() + row);
    endRemoveRows();
    emit totalsChanged();
}

void FileList::ClearFileList() {
    beginResetModel();
    m_items.clear();
    m_totalBytes = 0;
    m_addedCount = 0;
    endResetModel();
    emit totalsChanged();
}

void FileList::SortFileList(bool includingPath, bool natural) {
    std::vector<std::pair<QByteArray, size_t>> keys;
    keys.reserve(m_items.size());
    for (size_t i = 0; i < m_items.size(); ++i) {
        // Each key is built once and paired with its old position, so the comparisons convert no
        // text and the sorted pairs directly yield the order.
        keys.emplace_back(SortKey(includingPath ? m_items[i].path : m_items[i].name), i);
    }
    // Items with equal keys, such as "B.jpg" and "b.jpg", keep their present order.
    std::stable_sort(keys.begin(), keys.end(), [natural](const auto& a, const auto& b) {
        return natural ? NaturalKeyLess(a.first, b.first) : KeyLess(a.first, b.first);
    });
    std::vector<size_t> order;
    order.reserve(keys.size());
    for (const auto& key : keys) {
        order.push_back(key.second);
    }
    reorder(order);
}

// The order must name each old row exactly once: items are moved out of the vector, so a repeated
// row would yield an emptied item and an omitted one would be lost. An order of {2, 0, 1} brings
// old row 2 to the top, and its inverse newRowOf is {1, 2, 0}.
void FileList::reorder(const std::vector<size_t>& order) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRowOf(m_items.size());
    std::vector<FileItem> reordered;
    reordered.reserve(m_items.size());
    for (size_t newRow = 0; newRow < order.size(); ++newRow) {
        newRowOf[order[newRow]] = static_cast<int>(newRow);
        reordered.push_back(std::move(m_items[order[newRow]]));
    }
    m_items = std::move(reordered);
    // Read only after layoutAboutToBeChanged, since views may create persistent indexes in answer
    // to that signal. Without the remapping, selections would stay at the old row numbers and
    // point to other items.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        after.append(this->index(newRowOf[static_cast<size_t>(index.row())], index.column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int FileList::RebuildRows() {
    // The empty reset makes the views read every row again. The loop runs to the end on purpose of
    // the rule that the last flagged row wins; the flags themselves are not changed.
    beginResetModel();
    endResetModel();
    int current = -1;
    for (int row = 0; row < count(); ++row) {
        if (at(row).rowState & RowStateCurrent) {
            current = row;
        }
    }
    return current;
}

void FileList::MoveListItem(int from, int to) {
    const int n = count();
    // A target of from or from + 1 leaves the item where it is. beginMoveRows refuses such a move,
    // and endMoveRows must not follow a refusal.
    if (from < 0 || from >= n || to < 0 || to > n || to == from || to == from + 1) {
        return;
    }
    beginMoveRows({}, from, from, {}, to);
    FileItem moved = std::move(m_items[static_cast<size_t>(from)]);
    m_items.erase(m_items.begin() + from);
    // The target counts rows before the removal, so behind the old place it shrinks by one. Moving
    // row 1 to 4 among five rows inserts at 3, just before the item that was at 4.
    m_items.insert(m_items.begin() + (from < to ? to - 1 : to), std::move(moved));
    endMoveRows();
}

void FileList::MoveItemTo(int from, int to) {
    if (from != to) {
        MoveListItem(from, to);
    }
}

void FileList::MoveItem(int row, bool toTop) {
    MoveListItem(row, toTop ? 0 : count());
}

bool FileList::isChecked(int row) const {
    return (at(row).rowState & RowStateChecked) != 0;
}

// The row must exist, as it is not checked. Only a real change is signalled, the current flag is
// kept, and no undo step is recorded.
void FileList::setChecked(int row, bool checked) {
    FileItem& item = m_items[static_cast<size_t>(row)];
    const int state =
        checked ? (item.rowState | RowStateChecked) : (item.rowState & ~RowStateChecked);
    if (state != item.rowState) {
        item.rowState = state;
        const QModelIndex cell = index(row, NameColumn);
        emit dataChanged(cell, cell, {Qt::CheckStateRole});
    }
}

int FileList::CountCheckedItems() const {
    return static_cast<int>(std::count_if(m_items.begin(), m_items.end(), [](const FileItem& item) {
        return (item.rowState & RowStateChecked) != 0;
    }));
}

void FileList::MoveCheckedItems(bool toTop) {
    // Moving the checked items one at a time to the chosen end, the one nearest
    // that end first, gathers them there in their previous relative order: a
    // stable partition.
    std::vector<size_t> checked;
    std::vector<size_t> unchecked;
    for (size_t i = 0; i < m_items.size(); ++i) {
        ((m_items[i].rowState & RowStateChecked) ? checked : unchecked).push_back(i);
    }
    // Returning here spares the views a layout change that would move nothing.
    if (checked.empty()) {
        return;
    }
    // With rows 1 and 3 of five checked, the order is {1, 3, 0, 2, 4} towards the top and {0, 2,
    // 4, 1, 3} towards the bottom.
    std::vector<size_t> order = toTop ? checked : unchecked;
    const std::vector<size_t>& rest = toTop ? unchecked : checked;
    order.insert(order.end(), rest.begin(), rest.end());
    reorder(order);
}

void FileList::MoveRowsByOne(const std::vector<bool>& moving, bool up) {
    const size_t n = m_items.size();
    std::vector<size_t> order(n);
    std::vector<bool> marks(moving);
    // Rows beyond the end of a short mark list count as still; surplus marks are cut off.
    marks.resize(n, false);
    for (size_t i = 0; i < n; ++i) {
        order[i] = i;
    }
    // Going from the end the rows move towards, each moving row swaps with
    // the still row before it; moving rows already at that end stay.
    bool anyMoved = false;
    // The step starts at 1 because the row at the very end has nowhere to go, and it stays below
    // n, so that n - 1 - step cannot wrap around.
    for (size_t step = 1; step < n; ++step) {
        const size_t at = up ? step : n - 1 - step;
        const size_t towards = up ? at - 1 : at + 1;
        // The marks travel with their rows, which lets a block pass a still row as a whole. Moving
        // rows 1 and 2 of four up gives {1, 0, 2, 3} and then {1, 2, 0, 3}. With rows 0 and 1
        // marked, nothing swaps.
        if (marks[at] && !marks[towards]) {
            std::swap(order[at], order[towards]);
            marks[at] = false;
            marks[towards] = true;
            anyMoved = true;
        }
    }
    if (anyMoved) {
        reorder(order);
    }
}

void FileList::ReverseRows(const std::vector<bool>& reversing) {
    std::vector<size_t> places;
    for (size_t i = 0; i < m_items.size() && i < reversing.size(); ++i) {
        if (reversing[i]) {
            places.push_back(i);
        }
    }
    if (places.size() < 2) {
        return;
    }
    std::vector<size_t> order(m_items.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    for (size_t k = 0; k < places.size(); ++k) {
        // Unmarked rows keep their places. With rows 0, 2 and 3 of five marked, the order becomes
        // {3, 1, 2, 0, 4}.
        order[places[k]] = places[places.size() - 1 - k];
    }
    reorder(order);
}

void FileList::TurnRows(const std::vector<bool>& rows, int degrees) {
    for (int row = 0; row < count() && row < static_cast<int>(rows.size()); ++row) {
        if (rows[static_cast<size_t>(row)]) {
            FileItem& item = m_items[static_cast<size_t>(row)];
            // The remainder of a negative number is negative in C++, so 360 is added before the
            // second one: 0 turned by -90 gives 270, and 270 turned by 180 gives 90.
            item.turn = ((item.turn + degrees) % 360 + 360) % 360;
            // The whole row is announced because a quarter turn also swaps the two numbers in the
            // resolution column.
            emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
        }
    }
}

void FileList::MirrorRows(const std::vector<bool>& rows) {
    for (int row = 0; row < count() && row < static_cast<int>(rows.size()); ++row) {
        if (rows[static_cast<size_t>(row)]) {
            // The mirror comes before the turn: mirroring the turned picture
            // is the opposite turn of the mirrored one.
            FileItem& item = m_items[static_cast<size_t>(row)];
            item.mirrored = !item.mirrored;
            // A turn of 90 becomes 270, and mirroring again restores 90. The remainder keeps a
            // turn of 0 at 0 instead of 360.
            item.turn = (360 - item.turn) % 360;
            emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
        }
    }
}

void FileList::setPreview(int row, QImage preview) {
    if (row >= 0 && row < count()) {
        // No dataChanged follows, as none of the roles that data() answers uses the preview.
        m_items[static_cast<size_t>(row)].preview = std::move(preview);
    }
}

void FileList::RemoveCheckedItems() {
    // Going backwards, a deletion shifts only rows that were already visited. Each one announces
    // its own removal and new totals.
    for (int row = count() - 1; row >= 0; --row) {
        if (isChecked(row)) {
            DeleteItem(row);
        }
    }
}

void FileList::setAllChecked(bool checked) {
    for (FileItem& item : m_items) {
        item.rowState =
            checked ? (item.rowState | RowStateChecked) : (item.rowState & ~RowStateChecked);
    }
    // One signal covers the whole column. An empty list has no last row to name in it.
    if (!m_items.empty()) {
        emit dataChanged(index(0, NameColumn), index(count() - 1, NameColumn),
                         {Qt::CheckStateRole});
    }
}

void FileList::CheckAllRows() {
    setAllChecked(true);
}

void FileList::UncheckAllRows() {
    setAllChecked(false);
}

void FileList::SetItemStatus(int row, bool isCurrent) {
    if (row < 0 || row >= count()) {
        return;
    }
    FileItem& item = m_items[static_cast<size_t>(row)];
    // Nothing is emitted, since no column shows this flag. Other rows keep theirs, so the caller
    // must clear the former current row, or RebuildRows may return the wrong one of two.
    item.rowState =
        isCurrent ? (item.rowState | RowStateCurrent) : (item.rowState & ~RowStateCurrent);
}
