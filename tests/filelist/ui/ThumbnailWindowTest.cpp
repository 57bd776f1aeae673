#include "filelist/ui/ThumbnailWindow.h"
#include "ListWindow.h"
#include "filelist/DroppedFiles.h"
#include "filelist/ui/ThumbnailDisplay.h"

#include <QScreen>
#include <QSignalSpy>

namespace {

// A list of four photos with previews of distinct colours fitted into the
// box, as the probe made them, the third one without a preview (added without
// probing), and the thumbnail following the list. No row is current.
class Fixture {
  public:
    explicit Fixture(Settings settings) : settings(settings) {
        const int box = ThumbnailSize(settings.ThumbSize);
        list.list.AddItemToList(TestItem(0, QStringLiteral("A"), {box, box * 3 / 4}, Qt::red));
        list.list.AddItemToList(TestItem(1, QStringLiteral("B"), {box * 2 / 3, box}, Qt::green));
        list.list.AddItemToList(TestItem(2, QStringLiteral("C")));
        list.list.AddItemToList(TestItem(3, QStringLiteral("D"), {box / 2, box / 2}, Qt::blue));
        thumbnail =
            std::make_unique<ThumbnailDisplay>(&list.window, list.view, list.list, this->settings);
        list.show();
        // Focus made the first row current; start from none.
        list.view->setCurrentRow(-1);
        thumbnail->CloseThumbnailWindow();
    }

    ThumbnailWindow* window() const { return thumbnail->window(); }
    QColor centre() const {
        const QImage& canvas = window()->canvas();
        return canvas.pixelColor(canvas.width() / 2, canvas.height() / 2);
    }
    void click(int row) { QTest::mouseClick(list.view->viewport(), Qt::LeftButton, {}, at(row)); }
    QPoint at(int row) const { return list.rowCentre(row); }

    Settings settings;
    ListWindow list;
    std::unique_ptr<ThumbnailDisplay> thumbnail;
};

Settings Shown(int64_t locked = 1, int64_t side = 2) {
    Settings settings;
    settings.ShowThumbs = 1;
    settings.ThumbLocked = locked;
    settings.ThumbSide = side;
    return settings;
}

} // namespace

class ThumbnailWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void docksBesideTheMainWindow_data();
    void docksBesideTheMainWindow();
    void aFreeWindowKeepsItsPlace();
    void boxAndBackgroundFollowTheSettings_data();
    void boxAndBackgroundFollowTheSettings();
    void theCurrentRowDrivesThePreview();
    void aRowWithoutPreviewOpensNoWindow();
    void theCloseBoxIsReported();
    void isAToolWindowWithACloseBoxOnly();
};

void ThumbnailWindowTest::docksBesideTheMainWindow_data() {
    QTest::addColumn<int>("side");
    QTest::newRow("right") << 2;
    QTest::newRow("left") << 1;
}

void ThumbnailWindowTest::docksBesideTheMainWindow() {
    QFETCH(int, side);
    Fixture f(Shown(1, side));
    f.list.view->setCurrentRow(0);
    QVERIFY(f.window());
    QVERIFY(QTest::qWaitForWindowExposed(f.window()));
    QCOMPARE(f.window()->windowTitle(), QStringLiteral("duzere - Thumbnail"));
    // One pixel between the two frames, the tops one pixel apart.
    auto expected = [&] {
        const QRect main = f.list.window.frameGeometry();
        const QRect frame = f.window()->frameGeometry();
        return side == 2 ? QPoint(main.right() + 2, main.top() + 1)
                         : QPoint(main.left() - frame.width() - 1, main.top() + 1);
    };
    QTRY_COMPARE(f.window()->frameGeometry().topLeft(), expected());
    QCOMPARE(*f.thumbnail->savedPosition(), f.window()->pos());

    // It follows the main window as it moves and as it is resized.
    f.list.window.move(f.list.window.pos() + QPoint(-70, 45));
    QTRY_COMPARE(f.window()->frameGeometry().topLeft(), expected());
    f.list.window.resize(f.list.window.size() + QSize(90, 30));
    QTRY_COMPARE(f.window()->frameGeometry().topLeft(), expected());

    // Moved away while docked, it goes back.
    f.window()->move(5, 5);
    QTRY_COMPARE(f.window()->frameGeometry().topLeft(), expected());
}

void ThumbnailWindowTest::aFreeWindowKeepsItsPlace() {
    Fixture f(Shown(0));
    f.list.view->setCurrentRow(0);
    QVERIFY(f.window());
    // The first opening puts it near the screen's top-right corner.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(f.window()->pos(), QPoint(screen.right() + 1 - 300 - 20, screen.top() + 10));

    // Where the user leaves it, it stays when the main window moves.
    f.window()->move(40, 60);
    QTRY_COMPARE(*f.thumbnail->savedPosition(), QPoint(40, 60));
    f.list.window.move(f.list.window.pos() + QPoint(100, 20));
    QTest::qWait(20);
    QCOMPARE(f.window()->pos(), QPoint(40, 60));

    // And it opens there again.
    f.thumbnail->CloseThumbnailWindow();
    QVERIFY(!f.window());
    f.list.view->setCurrentRow(1);
    QVERIFY(f.window());
    QCOMPARE(f.window()->pos(), QPoint(40, 60));

    // Locked again, it docks.
    f.settings.ThumbLocked = 1;
    f.thumbnail->PlaceThumbnailWindow();
    QCOMPARE(f.window()->pos(), QPoint(f.list.window.frameGeometry().right() + 2,
                                       f.list.window.frameGeometry().top() + 1));
}

void ThumbnailWindowTest::boxAndBackgroundFollowTheSettings_data() {
    QTest::addColumn<int>("thumbSize");
    QTest::addColumn<int>("thumbColor");
    QTest::addColumn<int>("box");
    QTest::addColumn<QColor>("background");
    QTest::newRow("250, black") << 1 << 1 << 250 << QColor(Qt::black);
    QTest::newRow("300, white") << 2 << 2 << 300 << QColor(Qt::white);
    QTest::newRow("300, black") << 2 << 1 << 300 << QColor(Qt::black);
    QTest::newRow("400, black") << 3 << 1 << 400 << QColor(Qt::black);
}

void ThumbnailWindowTest::boxAndBackgroundFollowTheSettings() {
    QFETCH(int, thumbSize);
    QFETCH(int, thumbColor);
    QFETCH(int, box);
    QFETCH(QColor, background);
    Settings settings = Shown();
    settings.ThumbSize = thumbSize;
    settings.ThumbColor = thumbColor;
    Fixture f(settings);
    // A landscape preview, centred: a 300 x 225 one in the 300 box is drawn
    // at (0, 37).
    f.list.view->setCurrentRow(0);
    QVERIFY(f.window());
    QCOMPARE(f.window()->size(), QSize(box, box));
    const QImage& canvas = f.window()->canvas();
    QCOMPARE(canvas.size(), QSize(box, box));
    const QSize preview(box, box * 3 / 4);
    const int top = (box - preview.height()) / 2;
    QCOMPARE(canvas.pixelColor(0, top - 1), background);
    QCOMPARE(canvas.pixelColor(0, top), QColor(Qt::red));
    QCOMPARE(canvas.pixelColor(box - 1, top + preview.height() - 1), QColor(Qt::red));
    QCOMPARE(canvas.pixelColor(box - 1, top + preview.height()), background);
    // A portrait one: the sides show the background.
    f.list.view->setCurrentRow(1);
    const int left = (box - box * 2 / 3) / 2;
    QCOMPARE(canvas.pixelColor(left - 1, 0), background);
    QCOMPARE(canvas.pixelColor(left, 0), QColor(Qt::green));
    QCOMPARE(canvas.pixelColor(left + box * 2 / 3, box - 1), background);
    f.list.view->setCurrentRow(0);
    // The window shows the canvas.
    QTRY_COMPARE(f.window()->grab().toImage().pixelColor(box / 2, box / 2), QColor(Qt::red));
}

void ThumbnailWindowTest::theCurrentRowDrivesThePreview() {
    Fixture f(Shown());
    f.click(0);
    QVERIFY(f.window());
    QCOMPARE(f.centre(), QColor(Qt::red));
    // The same row again draws nothing new.
    const qint64 drawn = f.window()->canvas().cacheKey();
    f.click(0);
    QCOMPARE(f.window()->canvas().cacheKey(), drawn);

    // The keyboard moves the current row and the preview follows.
    QTest::keyClick(f.list.view, Qt::Key_Down);
    QCOMPARE(f.list.view->currentRow(), 1);
    QCOMPARE(f.centre(), QColor(Qt::green));
    // A file added without probing shows only the background.
    QTest::keyClick(f.list.view, Qt::Key_Down);
    QCOMPARE(f.centre(), QColor(Qt::black));
    QCOMPARE(f.window()->canvas().pixelColor(0, 0), QColor(Qt::black));
    QTest::keyClick(f.list.view, Qt::Key_Down);
    QCOMPARE(f.centre(), QColor(Qt::blue));
    f.click(1);
    QCOMPARE(f.centre(), QColor(Qt::green));

    // A click on empty space below the rows closes the window.
    QTest::mouseClick(f.list.view->viewport(), Qt::LeftButton, {},
                      QPoint(30, f.list.view->viewport()->height() - 5));
    QCOMPARE(f.list.view->currentRow(), -1);
    QVERIFY(!f.window());
    // The next row opens it again, drawn afresh.
    f.click(1);
    QVERIFY(f.window());
    QCOMPARE(f.centre(), QColor(Qt::green));
}

void ThumbnailWindowTest::aRowWithoutPreviewOpensNoWindow() {
    Fixture f(Shown());
    f.click(2);
    QVERIFY(!f.window());
    // Nor does any row while the window is not wanted.
    f.settings.ShowThumbs = 0;
    f.click(0);
    QVERIFY(!f.window());
}

void ThumbnailWindowTest::theCloseBoxIsReported() {
    Fixture f(Shown());
    f.click(0);
    QVERIFY(f.window());
    QSignalSpy closed(f.thumbnail.get(), &ThumbnailDisplay::closedByUser);
    QPointer<ThumbnailWindow> window = f.window();
    window->close();
    QCOMPARE(closed.count(), 1);
    QVERIFY(!f.window());
    QTRY_VERIFY(!window);
}

void ThumbnailWindowTest::isAToolWindowWithACloseBoxOnly() {
    Fixture f(Shown());
    f.click(0);
    QVERIFY(f.window());
    const Qt::WindowFlags flags = f.window()->windowFlags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    // It cannot be resized, and it is owned by the main window.
    QCOMPARE(f.window()->minimumSize(), f.window()->maximumSize());
    QCOMPARE(f.window()->parentWidget(), &f.list.window);
    // Opening it left the keyboard with the list.
    QVERIFY(f.list.view->hasFocus());
}

QTEST_MAIN(ThumbnailWindowTest)
#include "ThumbnailWindowTest.moc"
