/*
 * Drives the file list in a window with made-up drag, drop and wheel events, and checks the row
 * order, the scroll position, the signals and the column widths. In the drag tests a runner given
 * to the view plays the part of the pointer: dragRow starts the drag, the runner receives the
 * QDrag, sends events to the viewport or header and returns the resulting action. The runner must
 * therefore be set before dragRow, and what it sees is stored in locals for the checks that
 * follow. Rows are named by single letters, so a whole order compares as one string.
 */
#include "filelist/ui/FileListView.h"
#include "ListWindow.h"
#include "filelist/ui/DragLabel.h"
#include "filelist/ui/ThumbnailDisplay.h"

#include <QDrag>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QUrl>
#include <QWheelEvent>

namespace {

// Where a dragged row is let go.
enum class Target { Row, Header, BelowLastRow };

// Sends one wheel event to the middle of the target. Qt counts 120 units of angle as one notch,
// and a positive angle scrolls up. sendEvent delivers at once, so the caller can read the new top
// row straight away.
void SendWheel(QWidget* target, int angleDeltaY) {
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, angleDeltaY), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &wheel);
}

} // namespace

// Qt Test runs the private slots as tests, in the order declared here; a slot ending in _data
// supplies the table for the slot of the same name without the ending.
class FileListViewTest : public QObject {
    Q_OBJECT

  private slots:
    void dropsARowWhereItWasLetGo_data();
    void dropsARowWhereItWasLetGo();
    void aDragLetGoOutsideMovesNothingAndClosesTheThumbnail();
    void theLabelShowsTheFileNameAndFollowsTheCursorOverTheList();
    void aDragNearAnEdgeScrollsOneRowAtATime();
    void filesDroppedOnTheListOrTheHeaderAreAdded();
    void textFromElsewhereIsRefused();
    void theWheelScrollsOneRowPerNotch();
    void scrollingStopsAtTheEnds();
    void columnsFillTheListAtEverySize_data();
    void columnsFillTheListAtEverySize();
};

// The target row is counted before the move, the current row after it. Dragging row 1 onto row 3
// puts B above D; taking B out moves D up to row 2, so B ends at 2. Dragging upwards has no such
// shift: 3 onto 1 ends at 1. The header and the space below the rows need no target row and pass
// -1.
void FileListViewTest::dropsARowWhereItWasLetGo_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<Target>("target");
    QTest::addColumn<int>("targetRow");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("current");
    QTest::newRow("down onto a row lands above it") << 1 << Target::Row << 3 << "ACBDE" << 2;
    QTest::newRow("up onto a row lands above it") << 3 << Target::Row << 1 << "ADBCE" << 1;
    QTest::newRow("onto itself changes nothing") << 2 << Target::Row << 2 << "ABCDE" << 2;
    QTest::newRow("onto the row below changes nothing") << 2 << Target::Row << 3 << "ABCDE" << 2;
    // Even the last row is landed above, so E stays last; only a drop below it reaches the bottom.
    QTest::newRow("onto the last row") << 0 << Target::Row << 4 << "BCDAE" << 3;
    QTest::newRow("onto the header goes to the top") << 3 << Target::Header << -1 << "DABCE" << 0;
    QTest::newRow("below the last row goes to the bottom")
        << 1 << Target::BelowLastRow << -1 << "ACDEB" << 4;
}

void FileListViewTest::dropsARowWhereItWasLetGo() {
    QFETCH(int, from);
    QFETCH(Target, target);
    QFETCH(int, targetRow);
    QFETCH(QString, expected);
    QFETCH(int, current);

    ListWindow list;
    list.fill(QStringLiteral("ABCDE"));
    list.show();
    QSignalSpy dropped(list.view, &FileListView::rowDropped);
    QSignalSpy endedWithoutDrop(list.view, &FileListView::rowDragEndedWithoutDrop);
    QString draggedText;
    Qt::DropAction performed = Qt::IgnoreAction;
    list.view->setDragRunner([&](QDrag& drag) {
        draggedText = drag.mimeData()->text();
        // The dragged row is current while it is dragged.
        if (list.view->currentRow() != from) {
            // Leaves performed at IgnoreAction, so the comparison with MoveAction after the drag
            // fails. QCOMPARE cannot stand in here, as it returns without a value on failure.
            return Qt::IgnoreAction;
        }
        switch (target) {
        case Target::Row:
            performed = SendDrop(list.view->viewport(), list.rowCentre(targetRow), drag.mimeData());
            break;
        case Target::Header:
            performed = SendDrop(list.view->header()->viewport(),
                                 list.view->header()->viewport()->rect().center(), drag.mimeData());
            break;
        case Target::BelowLastRow:
            performed = SendDrop(list.view->viewport(),
                                 QPoint(40, list.view->viewport()->height() - 4), drag.mimeData());
            break;
        }
        return performed;
    });
    list.dragRow(from);

    // The drag carries the number of its source row as plain text.
    QCOMPARE(draggedText, QString::number(from));
    QCOMPARE(performed, Qt::MoveAction);
    QCOMPARE(list.order(), expected);
    // The rows show the moved items.
    for (int row = 0; row < list.list.count(); ++row) {
        QCOMPARE(list.list.data(list.list.index(row, 0)).toString().front(), expected.at(row));
    }
    QCOMPARE(list.view->currentRow(), current);
    // Holds for the cases that change nothing too: a drop on the row itself is still a move and
    // gives one signal, with the row where the item now stands.
    QCOMPARE(dropped.count(), 1);
    QCOMPARE(dropped.at(0).at(0).toInt(), current);
    QCOMPARE(endedWithoutDrop.count(), 0);
    QVERIFY(list.view->hasFocus());
    // The label lives no longer than the drag.
    QVERIFY(!list.view->dragLabel());
}

void FileListViewTest::aDragLetGoOutsideMovesNothingAndClosesTheThumbnail() {
    ListWindow list;
    list.fill(QStringLiteral("ABCDE"), QSize(40, 30));
    Settings settings;
    settings.ShowThumbs = 1;
    ThumbnailDisplay thumbnail(&list.window, list.view, list.list, settings);
    list.show();
    list.view->setCurrentRow(0);
    // Without a thumbnail open at this point, the check after the drag that it is closed would
    // prove nothing.
    QVERIFY(thumbnail.window());

    QSignalSpy endedWithoutDrop(list.view, &FileListView::rowDragEndedWithoutDrop);
    // Over the list, then out of it and let go where nothing takes it; the
    // same for Escape.
    list.view->setDragRunner([&](QDrag& drag) {
        SendDragMove(list.view->viewport(), list.rowCentre(3), drag.mimeData(), QEvent::DragEnter);
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(list.view->viewport(), &leave);
        return Qt::IgnoreAction;
    });
    list.dragRow(1);
    QCOMPARE(list.order(), QStringLiteral("ABCDE"));
    QCOMPARE(endedWithoutDrop.count(), 1);
    QVERIFY(!thumbnail.window());
    // -1 stands for no highlighted row; leaving the list must not let the mark of row 3 remain.
    QCOMPARE(list.view->dropHighlightRow(), -1);
    QVERIFY(!list.view->dragLabel());
}

void FileListViewTest::theLabelShowsTheFileNameAndFollowsTheCursorOverTheList() {
    ListWindow list;
    list.fill(QStringLiteral("ABCDE"));
    // The rows show full paths; the label still shows the name.
    list.list.setShowFullPath(true);
    list.show();
    QPoint labelAt;
    QPoint labelAfterLeaving;
    QString labelText;
    QSize labelSize;
    // Starts with the value that fails the check, so a runner that was never called is noticed.
    bool shownBeforeFirstMove = true;
    // Not -1, which the view gives for no highlight, so the two cases can be told apart in a
    // failure.
    int highlighted = -2;
    list.view->setDragRunner([&](QDrag& drag) {
        // Valid only while the drag runs, so its position, text and size are copied out before the
        // runner returns.
        DragLabel* label = list.view->dragLabel();
        shownBeforeFirstMove = label->isVisible();
        const QPoint over = list.rowCentre(3);
        SendDragMove(list.view->viewport(), over, drag.mimeData(), QEvent::DragEnter);
        // The label's offset from the cursor in screen coordinates: 5 to the right and 20 below.
        labelAt = label->pos() - list.view->viewport()->mapToGlobal(over);
        labelText = label->text();
        labelSize = label->size();
        highlighted = list.view->dropHighlightRow();
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(list.view->viewport(), &leave);
        // Outside the list the view hears nothing: the label stays put.
        labelAfterLeaving = label->pos() - list.view->viewport()->mapToGlobal(over);
        return Qt::IgnoreAction;
    });
    list.dragRow(1);

    QVERIFY(!shownBeforeFirstMove);
    QCOMPARE(labelText, QStringLiteral("B.jpg"));
    QCOMPARE(labelAt, QPoint(5, 20));
    QCOMPARE(labelAfterLeaving, QPoint(5, 20));
    const QFontMetrics metrics(QApplication::font());
    // The text plus 20 in width and 10 in height: a text of 30 x 15 needs a label of 50 x 25.
    QCOMPARE(labelSize,
             QSize(metrics.horizontalAdvance(QStringLiteral("B.jpg")) + 20, metrics.height() + 10));
    QCOMPARE(highlighted, 3);
}

void FileListViewTest::aDragNearAnEdgeScrollsOneRowAtATime() {
    ListWindow list;
    list.fill(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn"));
    list.show();
    // The scroll bar counts in rows, not pixels, so 10 puts row 10 at the top of these 40 rows.
    list.view->verticalScrollBar()->setValue(10);
    QCOMPARE(list.topRow(), 10);
    QList<int> tops;
    list.view->setDragRunner([&](QDrag& drag) {
        QWidget* viewport = list.view->viewport();
        const QMimeData* mime = drag.mimeData();
        const int height = viewport->height();
        // Within 8 pixels below the header: up, one row per move.
        SendDragMove(viewport, QPoint(40, 3), mime, QEvent::DragEnter);
        tops << list.topRow();
        SendDragMove(viewport, QPoint(41, 7), mime);
        tops << list.topRow();
        // The middle of the list: nothing.
        SendDragMove(viewport, QPoint(40, height / 2), mime);
        tops << list.topRow();
        // Within 8 pixels of the bottom edge: down.
        SendDragMove(viewport, QPoint(40, height - 3), mime);
        tops << list.topRow();
        // Over the header: up as well.
        SendDragMove(list.view->header()->viewport(), QPoint(40, 3), mime, QEvent::DragEnter);
        tops << list.topRow();
        return Qt::IgnoreAction;
    });
    list.dragRow(12);
    // From row 10: entering near the top gives 9, the next move 8, the middle leaves 8, the bottom
    // edge gives 9 and the header 8 again.
    QCOMPARE(tops, (QList<int>{9, 8, 8, 9, 8}));
}

void FileListViewTest::filesDroppedOnTheListOrTheHeaderAreAdded() {
    ListWindow list;
    list.fill(QStringLiteral("AB"));
    list.show();
    QSignalSpy dropped(list.view, &FileListView::filesDropped);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/photos/x.jpg")),
                   QUrl(QStringLiteral("https://example.org/y.jpg")),
                   QUrl::fromLocalFile(QStringLiteral("/photos/z.png"))});
    // The web address between the two local files is left out of the signal, and the drop is still
    // taken. Copy, not move, tells the source to keep its files.
    QCOMPARE(SendDrop(list.view->viewport(), list.rowCentre(0), &files), Qt::CopyAction);
    QCOMPARE(SendDrop(list.view->header()->viewport(), QPoint(20, 5), &files), Qt::CopyAction);
    QCOMPARE(dropped.count(), 2);
    const QStringList expected{QStringLiteral("/photos/x.jpg"), QStringLiteral("/photos/z.png")};
    QCOMPARE(dropped.at(0).at(0).toStringList(), expected);
    QCOMPARE(dropped.at(1).at(0).toStringList(), expected);
    // The view only reports the paths; adding them is up to whoever receives the signal, and
    // nothing does so here.
    QCOMPARE(list.order(), QStringLiteral("AB"));
}

void FileListViewTest::textFromElsewhereIsRefused() {
    // Text that looks like a row number, but no row of this list is being
    // dragged: it moves nothing.
    ListWindow list;
    list.fill(QStringLiteral("ABC"));
    list.show();
    QMimeData text;
    // A valid row number in this list of three, so the refusal cannot come from the range.
    text.setText(QStringLiteral("2"));
    QCOMPARE(SendDrop(list.view->viewport(), list.rowCentre(0), &text), Qt::IgnoreAction);
    QCOMPARE(SendDrop(list.view->header()->viewport(), QPoint(20, 5), &text), Qt::IgnoreAction);
    QCOMPARE(list.order(), QStringLiteral("ABC"));
}

void FileListViewTest::theWheelScrollsOneRowPerNotch() {
    ListWindow list;
    list.fill(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn"));
    list.show();
    list.view->verticalScrollBar()->setValue(10);
    QWidget* viewport = list.view->viewport();
    SendWheel(viewport, 120);
    QCOMPARE(list.topRow(), 9);
    SendWheel(viewport, -120);
    QCOMPARE(list.topRow(), 10);
    // Three notches in one event move three rows, from 10 to 13.
    SendWheel(viewport, -360);
    QCOMPARE(list.topRow(), 13);
    // A finer wheel: half notches add up to one row.
    SendWheel(viewport, 60);
    QCOMPARE(list.topRow(), 13);
    // The first 60 moved nothing but was kept: 60 + 60 = 120 is one notch, so the top goes from 13
    // to 12.
    SendWheel(viewport, 60);
    QCOMPARE(list.topRow(), 12);
    // Over the scroll bar too.
    SendWheel(list.view->verticalScrollBar(), -120);
    QCOMPARE(list.topRow(), 13);
}

void FileListViewTest::scrollingStopsAtTheEnds() {
    ListWindow list;
    list.fill(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn"));
    list.show();
    // Already at the top, so scrolling up must change nothing.
    list.view->ScrollListByRow(true);
    QCOMPARE(list.topRow(), 0);
    list.view->ScrollListByRow(false);
    QCOMPARE(list.topRow(), 1);
    // At the bottom the last row is the last visible one and stays so.
    list.view->scrollToBottom();
    const int bottomTop = list.topRow();
    // Makes sure the list is longer than the window; otherwise the steps at the bottom would test
    // nothing.
    QVERIFY(bottomTop > 1);
    list.view->ScrollListByRow(false);
    QCOMPARE(list.topRow(), bottomTop);
    // Row 39 is the last of 40. Its whole rectangle must lie in the viewport, so a row cut off at
    // the edge fails.
    const QRect lastRow = list.view->visualRect(list.list.index(39, 0));
    QVERIFY(list.view->viewport()->rect().contains(lastRow));
    list.view->ScrollListByRow(true);
    QCOMPARE(list.topRow(), bottomTop - 1);
}

// The row counts lie far on either side of what fits: 0 and 5 need no scroll bar, 60 and 90 do.
// The bar narrows the viewport, which the first column has to make up for.
void FileListViewTest::columnsFillTheListAtEverySize_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("rows");
    QTest::newRow("smallest window, empty") << QSize(600, 400) << 0;
    QTest::newRow("smallest window, scroll bar") << QSize(600, 400) << 60;
    QTest::newRow("wider, a few rows") << QSize(913, 520) << 5;
    QTest::newRow("wider, scroll bar") << QSize(1280, 700) << 90;
}

void FileListViewTest::columnsFillTheListAtEverySize() {
    QFETCH(QSize, size);
    QFETCH(int, rows);
    ListWindow list(size);
    list.show();
    // The scroll bar comes with the rows after the window was laid out.
    for (int i = 0; i < rows; ++i) {
        list.list.AddItemToList(TestItem(i, QStringLiteral("photo%1").arg(i)));
    }
    FileListView* view = list.view;
    // Retries while events are processed, as the bar may appear only after a later layout. The 60
    // separates the table's cases and is no limit of the view.
    QTRY_COMPARE(view->verticalScrollBar()->isVisible(), rows >= 60);
    QCOMPARE(view->columnWidth(1), 100);
    QCOMPARE(view->columnWidth(2), 100);
    // The first column takes what the two fixed ones leave: a viewport 580 wide gives it 380.
    QCOMPARE(view->columnWidth(0) + 200, view->viewport()->width());
    QVERIFY(!view->horizontalScrollBar()->isVisible());
    // Resizing the window keeps the rule.
    list.window.resize(size + QSize(77, 0));
    // Lets the pending resize and layout events run before the widths are read again.
    QCoreApplication::processEvents();
    QCOMPARE(view->columnWidth(0) + 200, view->viewport()->width());
    QVERIFY(!view->horizontalScrollBar()->isVisible());
}

QTEST_MAIN(FileListViewTest)
#include "FileListViewTest.moc"
