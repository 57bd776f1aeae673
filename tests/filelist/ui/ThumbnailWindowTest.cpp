#include "filelist/ui/ThumbnailWindow.h"
#include "ListWindow.h"
#include "filelist/DroppedFiles.h"
#include "filelist/ui/ThumbnailDisplay.h"

#include <QScreen>
#include <QSignalSpy>
#include <cstdlib>

namespace {

// A list of four photos with previews of distinct colours fitted into the
// box, as the probe made them, the third one without a preview (added without
// probing), and the thumbnail following the list. No row is current.
class Fixture {
  public:
    // The main window where both of its sides have room for the thumbnail
    // window on the 1400 x 900 screen.
    explicit Fixture(Settings settings, QRect mainWindow = {400, 150, 500, 350})
        : settings(settings) {
        list.window.setGeometry(mainWindow);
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

// The main window's title bar: its frame above its inside.
QRect TitleBarOf(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    return {frame.left(), frame.top(), frame.width(), window.geometry().top() - frame.top()};
}

// A preview whose left half is fully transparent, its right half opaque red.
FileItem HalfTransparentItem(QSize size) {
    FileItem item = TestItem(0, QStringLiteral("T"), size);
    item.preview = QImage(size, QImage::Format_ARGB32);
    item.preview.fill(Qt::transparent);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = size.width() / 2; x < size.width(); ++x) {
            item.preview.setPixelColor(x, y, Qt::red);
        }
    }
    return item;
}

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
    void dockedPlacement_data();
    void dockedPlacement();
    void freePlacement_data();
    void freePlacement();
    void docksOnScreenBesideAMaximisedWindow();
    void docksBesideTheMainWindow_data();
    void docksBesideTheMainWindow();
    void aFreeWindowKeepsItsPlace();
    void boxAndBackgroundFollowTheSettings_data();
    void boxAndBackgroundFollowTheSettings();
    void theCurrentRowDrivesThePreview();
    void aRowWithoutPreviewOpensNoWindow();
    void theCloseBoxIsReported();
    void isAToolWindowWithACloseBoxOnly();
    void transparencyShowsWhatThePageShows_data();
    void transparencyShowsWhatThePageShows();
};

namespace {

// The columns of a placement: the screen's free area, the main window's frame
// with its title bar, the placed window's frame size and side, and where it
// goes.
void AddPlacementColumns() {
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("main");
    QTest::addColumn<int>("titleBar");
    QTest::addColumn<bool>("right");
    QTest::addColumn<QRect>("expected");
}

// Whatever the case, the window is on the screen and off the title bar.
void CheckPlacement(QRect (*place)(const QRect&, const MainWindowFrame&, QSize, WindowSide)) {
    QFETCH(QRect, screen);
    QFETCH(QRect, main);
    QFETCH(int, titleBar);
    QFETCH(bool, right);
    QFETCH(QRect, expected);
    const MainWindowFrame frame{main, titleBar};
    const QRect placed =
        place(screen, frame, expected.size(), right ? WindowSide::Right : WindowSide::Left);
    QCOMPARE(placed, expected);
    QVERIFY(screen.contains(placed));
    QVERIFY(!placed.intersects(frame.titleBar()));
}

} // namespace

void ThumbnailWindowTest::dockedPlacement_data() {
    AddPlacementColumns();
    const QRect screen(0, 0, 1400, 900);
    // A 300 box framed: 304 x 324.
    QTest::newRow("right") << screen << QRect(400, 150, 600, 400) << 24 << true
                           << QRect(1001, 151, 304, 324);
    QTest::newRow("left") << screen << QRect(400, 150, 600, 400) << 24 << false
                          << QRect(95, 151, 304, 324);
    QTest::newRow("right touching the screen's edge")
        << screen << QRect(400, 150, 695, 400) << 24 << true << QRect(1096, 151, 304, 324);
    QTest::newRow("no room on the right: flipped left")
        << screen << QRect(900, 100, 450, 400) << 24 << true << QRect(595, 101, 304, 324);
    QTest::newRow("no room on the left: flipped right")
        << screen << QRect(100, 100, 600, 400) << 24 << false << QRect(701, 101, 304, 324);
    QTest::newRow("low: moved up, still beside")
        << screen << QRect(200, 700, 600, 150) << 24 << true << QRect(801, 576, 304, 324);
    // No room on either side: onto the screen, below the title bar.
    QTest::newRow("wide, right") << screen << QRect(0, 0, 1370, 800) << 24 << true
                                 << QRect(1096, 25, 304, 324);
    QTest::newRow("maximised, left")
        << screen << QRect(0, 0, 1400, 900) << 24 << false << QRect(0, 25, 304, 324);
    QTest::newRow("maximised under a panel") << QRect(0, 30, 1400, 870) << QRect(0, 30, 1400, 870)
                                             << 24 << true << QRect(1096, 55, 304, 324);
    QTest::newRow("wide at the bottom: above it")
        << screen << QRect(0, 600, 1400, 300) << 24 << true << QRect(1096, 275, 304, 324);
    QTest::newRow("a second screen on the left")
        << QRect(-1280, 0, 1280, 1024) << QRect(-1280, 0, 1280, 1024) << 30 << false
        << QRect(-1280, 31, 304, 324);
}

void ThumbnailWindowTest::dockedPlacement() {
    CheckPlacement(DockedWindowRect);
}

void ThumbnailWindowTest::freePlacement_data() {
    AddPlacementColumns();
    const QRect screen(0, 0, 1400, 900);
    QTest::newRow("beside, right")
        << screen << QRect(400, 150, 600, 400) << 24 << true << QRect(1001, 151, 304, 324);
    QTest::newRow("beside, left") << screen << QRect(400, 150, 600, 400) << 24 << false
                                  << QRect(95, 151, 304, 324);
    QTest::newRow("no room on the right: left")
        << screen << QRect(900, 100, 450, 400) << 24 << true << QRect(595, 101, 304, 324);
    QTest::newRow("no room on the sides: below")
        << screen << QRect(0, 0, 1400, 500) << 24 << true << QRect(1096, 501, 304, 324);
    QTest::newRow("below, left") << screen << QRect(0, 0, 1400, 500) << 24 << false
                                 << QRect(0, 501, 304, 324);
    QTest::newRow("no room below: above")
        << screen << QRect(0, 400, 1400, 500) << 24 << true << QRect(1096, 75, 304, 324);
    // At 1.5x scaling the main window fills most of the screen's top right: the
    // least of it hidden, away from its title bar.
    QTest::newRow("scaled, least overlap") << QRect(0, 0, 933, 600) << QRect(300, 0, 633, 450) << 24
                                           << true << QRect(0, 276, 304, 324);
    QTest::newRow("a corner hides the least")
        << screen << QRect(200, 200, 1000, 650) << 24 << true << QRect(1096, 576, 304, 324);
    QTest::newRow("maximised: below the title bar")
        << screen << QRect(0, 0, 1400, 900) << 24 << true << QRect(1096, 25, 304, 324);
}

void ThumbnailWindowTest::freePlacement() {
    CheckPlacement(ClearWindowRect);
}

void ThumbnailWindowTest::docksOnScreenBesideAMaximisedWindow() {
    Fixture f(Shown(1, 2));
    f.list.window.showMaximized();
    const QRect screen = f.list.window.screen()->availableGeometry();
    // Maximised, the frame fills the screen's width, give or take the window
    // manager's border; on a loaded machine it may take it a while.
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(f.list.window.frameGeometry().width() - screen.width()) <= 2,
                             20000);
    f.list.view->setCurrentRow(0);
    QVERIFY(f.window());
    QVERIFY(QTest::qWaitForWindowExposed(f.window()));
    auto placed = [&] {
        const QRect frame = f.window()->frameGeometry();
        return screen.contains(frame) && !frame.intersects(TitleBarOf(f.list.window)) &&
               frame.right() == screen.right();
    };
    QTRY_VERIFY2_WITH_TIMEOUT(placed(),
                              qPrintable(QStringLiteral("frame %1,%2 %3x%4")
                                             .arg(f.window()->frameGeometry().x())
                                             .arg(f.window()->frameGeometry().y())
                                             .arg(f.window()->frameGeometry().width())
                                             .arg(f.window()->frameGeometry().height())),
                              20000);
}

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
    QVERIFY(QTest::qWaitForWindowExposed(f.window()));
    // The first opening puts it beside the main window, on its side.
    QTRY_COMPARE(f.window()->pos(), QPoint(f.list.window.frameGeometry().right() + 2,
                                           f.list.window.frameGeometry().top() + 1));

    // Where the user leaves it, it stays when the main window moves.
    f.window()->move(40, 60);
    QTRY_COMPARE(*f.thumbnail->savedPosition(), QPoint(40, 60));
    f.list.window.move(f.list.window.pos() + QPoint(60, 20));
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

void ThumbnailWindowTest::transparencyShowsWhatThePageShows_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("thumbColor");
    // The background around the preview differs from what shows through it.
    QTest::newRow("on black") << 1 << 2;
    QTest::newRow("on white") << 2 << 1;
    QTest::newRow("kept: checkerboard") << 3 << 1;
}

void ThumbnailWindowTest::transparencyShowsWhatThePageShows() {
    QFETCH(int, mode);
    QFETCH(int, thumbColor);
    Settings settings = Shown();
    settings.TransparencyMode = mode;
    settings.ThumbColor = thumbColor;
    Fixture f(settings);
    const QSize size(200, 100);
    f.list.list.AddItemToList(HalfTransparentItem(size));
    const int row = f.list.list.count() - 1;
    f.list.view->setCurrentRow(row);
    QVERIFY(f.window());
    const QPoint origin((300 - size.width()) / 2, (300 - size.height()) / 2);
    const QColor background = thumbColor == 2 ? QColor(Qt::white) : QColor(Qt::black);
    const QColor light(0xff, 0xff, 0xff);
    const QColor dark(0xcc, 0xcc, 0xcc);
    auto check = [&](int shownMode) {
        const QImage shown = f.window()->grab().toImage();
        auto at = [&](int x, int y) { return shown.pixelColor(origin + QPoint(x, y)); };
        QCOMPARE(shown.pixelColor(origin - QPoint(1, 1)), background);
        QCOMPARE(at(size.width() - 1, 0), QColor(Qt::red));
        switch (shownMode) {
        case 1:
            QCOMPARE(at(0, 0), QColor(Qt::black));
            QCOMPARE(at(50, 60), QColor(Qt::black));
            break;
        case 2:
            QCOMPARE(at(0, 0), QColor(Qt::white));
            QCOMPARE(at(50, 60), QColor(Qt::white));
            break;
        default:
            // Squares of 8 from the preview's corner, light first.
            QCOMPARE(at(0, 0), light);
            QCOMPARE(at(7, 7), light);
            QCOMPARE(at(8, 0), dark);
            QCOMPARE(at(0, 8), dark);
            QCOMPARE(at(8, 8), light);
            QCOMPARE(at(size.width() / 2 - 5, 0), dark);
            break;
        }
    };
    check(mode);
    // The preview itself keeps its transparency.
    QCOMPARE(f.list.list.at(row).preview.pixelColor(0, 0).alpha(), 0);
    // Another mode shows at the next showing, the same row's included.
    const int other = mode % 3 + 1;
    f.settings.TransparencyMode = other;
    f.thumbnail->ShowThumbnail(row);
    check(other);
}

QTEST_MAIN(ThumbnailWindowTest)
#include "ThumbnailWindowTest.moc"
