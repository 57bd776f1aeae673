/*
 * Drives the main window as a user would, with keys, clicks, menus, dialogs and builds, and then
 * checks the list, the settings, the status bar and the files written. init() gives each test a
 * new temporary folder, settings path and Settings object; the window works on m_settings itself,
 * so tests change it and read results there. Calls that block in an event loop of their own need
 * their driver set up beforehand: WhenOptionsOpen for the options, ModalScript for chains of modal
 * windows. Some tests also start the built program as a second process.
 */
#include "shell/MainWindow.h"
#include "buildjob/BuildCommand.h"
#include "buildjob/ui/BuildProgressWindow.h"
#include "filelist/NumberFormat.h"
#include "filelist/PreviewRestore.h"
#include "filelist/ui/FileListView.h"
#include "filelist/ui/SkippedFilesWindow.h"
#include "filelist/ui/ThumbnailDisplay.h"
#include "platform/ProgramTitle.h"
#include "settings/SettingsFile.h"
#include "settings/ui/WhenOptionsOpen.h"
#include "shell/HelpPages.h"
#include "shell/MainStatusBar.h"
#include "shell/ProgramStart.h"
#include "shell/SingleInstance.h"
#include "windowing/WindowPlacement.h"

#include "ClippedWidgets.h"
#include "E2eFixtures.h"
#include "PdfTools.h"
#include "PixelComparison.h"
#include "QtPdfReaders.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>
#include <QtTest>

namespace {

// Images of a few distinct colours, written as PNG.
QStringList WriteImages(const QString& folder, int count, int side = 64) {
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        QImage image(side, side, QImage::Format_RGB888);
        // The hue moves on by 47 degrees per image and wraps round: 0, 47, 94, and 16 for the
        // ninth (376 - 360). Neighbouring images are thus easy to tell apart by one pixel.
        image.fill(QColor::fromHsv((i * 47) % 360, 200, 220));
        // Three digits with leading zeros, as in image002.png, so that sorting by name gives the
        // order of creation. Tests also pick the last digit by its fixed position in the name.
        const QString path =
            folder + QStringLiteral("/image%1.png").arg(i, 3, 10, QLatin1Char('0'));
        image.save(path);
        paths << path;
    }
    return paths;
}

QColor TextColour(const QLabel* label) {
    // Asks for the active colour group by name, so the answer does not depend on whether the
    // window is active at the moment.
    return label->palette().color(QPalette::Active, QPalette::WindowText);
}

// `count` items of `bytes` bytes each, straight into the list.
void AddItems(FileList& list, int count, int64_t bytes) {
    for (int i = 0; i < count; ++i) {
        FileItem item;
        // The position serves as the id, which keeps ids distinct while items are just appended.
        // The paths lead to no real files, so these items suit tests of counts, texts and
        // scrolling, not builds.
        item.id = list.count();
        item.name = QStringLiteral("photo%1.jpg").arg(i);
        item.path = QStringLiteral("/photos/") + item.name;
        item.size = bytes;
        list.AddItemToList(item);
    }
}

int TopRow(const FileListView* view) {
    // Looks just inside the top left corner of the list; an empty list gives -1.
    return view->indexAt(QPoint(1, 1)).row();
}

// Acts on each modal window as it opens (a dialog, a message box), until the
// action returns true; drives the windows a command opens from inside it.
class ModalScript : public QObject {
  public:
    using Step = std::function<bool(QWidget*)>;
    // Every 5 ms the current step is offered the active modal window. A step that returns false is
    // asked again at the next tick, and a window already dealt with is passed over, so each step
    // waits for a window of its own. The script has to exist before the call that opens the first
    // window, because that call may not return until the window closes.
    explicit ModalScript(std::vector<Step> steps) : m_steps(std::move(steps)) {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || modal == m_last || m_next >= m_steps.size()) {
                return;
            }
            if (m_steps[m_next](modal)) {
                m_last = modal;
                // The script moves on after the step has returned. A step that wants to open a
                // further window must therefore put that off, as helpThatCannotBeOpenedSaysSo()
                // does with a queued call.
                ++m_next;
            }
        });
        m_timer.start(5);
    }
    // Fewer steps than planned means that an expected window did not come up.
    size_t stepsDone() const { return m_next; }

  private:
    std::vector<Step> m_steps;
    size_t m_next = 0;
    // Becomes null when the window is deleted, so a new window that happens to get the same
    // address is not taken for the old one.
    QPointer<QWidget> m_last;
    QTimer m_timer;
};

// A step that reads a message box's text and presses its default button.
ModalScript::Step ReadMessageBox(QString& text) {
    // Keeps a reference to the caller's string, which has to outlive the script.
    return [&text](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr) {
            return false;
        }
        text = box->text();
        box->accept();
        return true;
    };
}

// The text of a menu entry without the mnemonic marker, and that marker's letter.
QChar MnemonicOf(const QString& text) {
    // Lower case, so that "&File" and "&find" count as the same key. A text without a marker, or
    // with one at its very end, gives a null character.
    const qsizetype at = text.indexOf('&');
    return at >= 0 && at + 1 < text.size() ? text.at(at + 1).toLower() : QChar();
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void menusToggleTheirSettingsAndCheckMarks();
    void statusBarFollowsTheSettings();
    void fileCountFieldShowsItsWholeText_data();
    void fileCountFieldShowsItsWholeText();
    void textsHaveTheirRoomInTheFontInUse();
    void showThumbnailOpensTheWindowForTheCurrentRow();
    void deleteLeavesTheNextRowCurrent();
    void editKeysMoveUndoAndRedo();
    void turnKeysTurnThePagesAndUndoBringsBackPreviews();
    void menuKeysOpenTheRowMenuAtTheRow();
    void theWheelOverTheButtonScrollsTheList();
    void buildCommandWritesThePdf();
    void cancelInTheProgressWindowWritesNoPdf();
    void buildOffersTheOptionsFirst_data();
    void buildOffersTheOptionsFirst();
    void optionsOpenFromTheMenuAndTheStatusBar_data();
    void optionsOpenFromTheMenuAndTheStatusBar();
    void optionsWithoutProbingTurnTheThumbnailOff();
    void quittingSavesTheSettings();
    void secondStartRaisesTheFirstAndEnds();
    void menusHaveMnemonicsAndTheUsualKeys();
    void addFilesAndFolderGoThroughTheDropHandling();
    void pathsOnTheCommandLineAreAddedAndHandedToTheRunningInstance();
    void pathsWaitWhileTheWindowIsHeld();
    void aMissingPathOnTheCommandLineIsNamedNotFound();
    void programArguments_data();
    void programArguments();
    void handOverRequestsArriveWholeOrNotAtAll();
    void buildIntoAMissingFolderFailsBeforeAnyPage();
    void helpThatCannotBeOpenedSaysSo();
    void pdfExtensionRule_data();
    void pdfExtensionRule();

  private:
    // Deleted and made anew around each test, which also removes the files of the test before. The
    // test object itself lives through the whole run, so whatever init() does not set again would
    // carry over.
    QTemporaryDir* m_temp = nullptr;
    Settings m_settings;
    std::unique_ptr<ScopedNumberSeparators> m_separators;
};

void MainWindowTest::init() {
    m_temp = new QTemporaryDir;
    QVERIFY(m_temp->isValid());
    // Closing a window writes the settings file; this path keeps that write inside the temporary
    // folder.
    SetSettingsFilePath(m_temp->filePath("duzere.ini"));
    m_settings = Settings();
    m_settings.Confirmations = 0; // no question boxes in the way
    m_settings.ShowOptions = 0;   // nor the options window, unless a test asks for it
    m_separators = std::make_unique<ScopedNumberSeparators>(NumberSeparators{",", "."});
}

void MainWindowTest::cleanup() {
    // QtTest runs this after a failed test as well, so the next one starts without the old path
    // and separators.
    SetSettingsFilePath(QString());
    m_separators.reset();
    delete m_temp;
}

void MainWindowTest::menusToggleTheirSettingsAndCheckMarks() {
    MainWindow window(m_settings);
    // Pairs each menu item with a pointer to the Settings member it switches, so one loop can
    // follow the item's tick and the stored value together.
    const struct {
        const char* action;
        int64_t Settings::*field;
    } toggles[] = {{"actionStayOnTop", &Settings::StayOnTop},
                   {"actionRememberWindowPosition", &Settings::RememberWinPos},
                   {"actionShowThumbnail", &Settings::ShowThumbs}};
    for (const auto& toggle : toggles) {
        QAction* action = window.findChild<QAction*>(toggle.action);
        QVERIFY2(action, toggle.action);
        QVERIFY(action->isCheckable());
        QCOMPARE(action->isChecked(), false);
        action->trigger();
        QCOMPARE(action->isChecked(), true);
        QCOMPARE(m_settings.*toggle.field, int64_t(1));
        action->trigger();
        QCOMPARE(m_settings.*toggle.field, int64_t(0));
    }
    // The loop triggered each item twice, so everything is off again here; one more trigger must
    // set the flag on the window itself.
    QVERIFY(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint) == false);
    window.findChild<QAction*>("actionStayOnTop")->trigger();
    QVERIFY(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // Without probing there are no previews to show.
    Settings noProbe;
    noProbe.Preprocessing = 0;
    MainWindow other(noProbe);
    QVERIFY(!other.findChild<QAction*>("actionShowThumbnail")->isEnabled());

    // The list commands wait for files.
    QVERIFY(!window.buildButton()->isEnabled());
    QVERIFY(!window.findChild<QAction*>("actionClear")->isEnabled());
}

void MainWindowTest::statusBarFollowsTheSettings() {
    MainWindow window(m_settings);
    const QColor black(Qt::black);
    const QColor grey = window.palette().color(QPalette::Disabled, QPalette::WindowText);
    // If the two colours were the same, the comparisons below could not tell a greyed field from a
    // normal one.
    QVERIFY(grey != black);

    const char* expected[] = {"JPG : 8",  "100%", "PAPERLESS", "PORTRAIT",
                              "FIT PAGE", "",     "KEEP RATIO"};
    // Orientation, enlarging and ratio start out grey. After the second set of values, which picks
    // A4, all seven fields are black.
    const bool greyed[] = {false, false, false, true, false, true, true};
    for (int field = 0; field < 7; ++field) {
        QCOMPARE(window.mainStatusBar()->field(field)->text(),
                 QString::fromLatin1(expected[field]));
        QCOMPARE(TextColour(window.mainStatusBar()->field(field)), greyed[field] ? grey : black);
    }

    m_settings.JpgCompression = 0;
    m_settings.ImageScaling = 50;
    m_settings.PaperFormat = 1;
    m_settings.PaperOrientation = 2;
    m_settings.PdfStartup = 4;
    m_settings.EnlargeToFit = 1;
    // The settings were changed behind the window's back, so it has to be told to show them.
    window.UpdateStatusBar();
    const char* onPaper[] = {"PNG",         "50%",     "A4",        "LANDSCAPE",
                             "FULL SCREEN", "ENLARGE", "KEEP RATIO"};
    for (int field = 0; field < 7; ++field) {
        QCOMPARE(window.mainStatusBar()->field(field)->text(), QString::fromLatin1(onPaper[field]));
        QCOMPARE(TextColour(window.mainStatusBar()->field(field)), black);
    }

    window.addDroppedPaths(WriteImages(m_temp->path(), 2));
    QCOMPARE(window.fileList().count(), 2);
    const QString count = window.mainStatusBar()->field(MainStatusBar::FileCountField)->text();
    // Only the start is compared, because the size depends on how well the PNG files compress.
    QVERIFY2(count.startsWith("2 files  "), qPrintable(count));
    QVERIFY(window.buildButton()->isEnabled());

    // After a burst of files the count catches up with the last of them.
    QLabel* files = window.mainStatusBar()->field(MainStatusBar::FileCountField);
    window.fileList().ClearFileList();
    QTRY_COMPARE(files->text(), QString());
    AddItems(window.fileList(), 41, 512);
    // 41 x 512 = 20,992 bytes, which is 20.5 KB and is cut to 20.
    QTRY_COMPARE(files->text(), QStringLiteral("41 files  20 KB"));
}

void MainWindowTest::fileCountFieldShowsItsWholeText_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<qlonglong>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no file") << 0 << 0LL << "";
    // Below one KB the number has no unit, but the blank before the unit stays.
    QTest::newRow("one file") << 1 << 512LL << "1 file  512 ";
    // 93,600,000 bytes are 89.3 MB, cut to 89.
    QTest::newRow("40 files") << 40 << 2340000LL << "40 files  89 MB";
    // 3,331,800,000 bytes are 3.1 GB, cut to 3. The sum no longer fits 32 bits, and the count gets
    // a separator.
    QTest::newRow("1,234 files") << 1234 << 2700000LL << "1,234 files  3 GB";
}

void MainWindowTest::fileCountFieldShowsItsWholeText() {
    // Run again on a desktop scaled by 1.5 and with fonts enlarged by 1.5 at
    // the same pixel size (see the test list).
    QFETCH(int, count);
    QFETCH(qlonglong, bytes);
    QFETCH(QString, expected);
    MainWindow window(m_settings);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Wider only where the font asks for it.
    QCOMPARE(window.height(), 400);
    QVERIFY(window.width() >= 600);
    AddItems(window.fileList(), count, bytes);
    window.UpdateStatusBar();
    // A new text changes the room a label asks for, and the layout follows through posted events;
    // these have to run before widths are measured.
    QCoreApplication::processEvents();

    MainStatusBar* bar = window.mainStatusBar();
    QLabel* files = bar->field(MainStatusBar::FileCountField);
    QCOMPARE(files->text(), expected);
    // Every text that carries a number has the room it needs.
    for (int field : {int(MainStatusBar::CompressionField), int(MainStatusBar::ScalingField),
                      int(MainStatusBar::FileCountField)}) {
        QLabel* label = bar->field(field);
        const int needed = label->fontMetrics().horizontalAdvance(label->text());
        // The contents rectangle leaves out the label's frame and margins, so this is the room the
        // text really gets.
        QVERIFY2(label->contentsRect().width() >= needed,
                 qPrintable(QStringLiteral("field %1 \"%2\" needs %3, has %4")
                                .arg(field)
                                .arg(label->text())
                                .arg(needed)
                                .arg(label->contentsRect().width())));
    }
    // The fields stand side by side within the bar.
    int right = 0;
    // Compares each field's left edge with the right edge of the one before, which also proves
    // that the field numbers run from left to right.
    for (int field = 0; field < MainStatusBar::FieldCount; ++field) {
        const QRect geometry = bar->field(field)->geometry();
        QVERIFY(geometry.left() >= right);
        right = geometry.right();
    }
    QVERIFY(right < bar->width());
}

// Run again with large fonts (see the test list): at its first size the
// window shows every field of the status bar whole, with many files listed.
void MainWindowTest::textsHaveTheirRoomInTheFontInUse() {
    // With these values the fields that are empty or grey by default carry text too, so the bar
    // needs more room than with the defaults.
    m_settings.PaperFormat = 5;
    m_settings.PaperOrientation = 2;
    m_settings.PdfStartup = 4;
    m_settings.EnlargeToFit = 1;
    m_settings.KeepAspect = 1;
    MainWindow window(m_settings);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.width() >= 600);
    AddItems(window.fileList(), 1234, 2700000);
    window.UpdateStatusBar();
    QCoreApplication::processEvents();
    QVERIFY(window.mainStatusBar()->width() >= window.mainStatusBar()->sizeHint().width());
    const QStringList clipped = testsupport::ClippedWidgets(window);
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
}

void MainWindowTest::showThumbnailOpensTheWindowForTheCurrentRow() {
    MainWindow window(m_settings);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.addDroppedPaths(WriteImages(m_temp->path(), 3));
    // A drop on an empty list makes the first row current, and the thumbnail follows the current
    // row.
    QCOMPARE(window.listView()->currentRow(), 0);
    // window() is null while no thumbnail is open; the checks below use this to tell open from
    // closed.
    QVERIFY(!window.thumbnail()->window());

    QAction* action = window.findChild<QAction*>("actionShowThumbnail");
    action->trigger();
    QCOMPARE(m_settings.ShowThumbs, int64_t(1));
    ThumbnailWindow* thumbnail = window.thumbnail()->window();
    QVERIFY(thumbnail);
    QVERIFY(thumbnail->isVisible());
    // The probe's 64 x 64 preview of the first image, in the middle of the box.
    const QImage& canvas = thumbnail->canvas();
    // Taken from the file itself, so the test does not repeat how WriteImages() picks its colours.
    const QColor first = QImage(window.fileList().at(0).path).pixelColor(0, 0);
    QCOMPARE(canvas.pixelColor(150, 150), first);
    // The corner stays black because the small preview is not enlarged to fill the box.
    QCOMPARE(canvas.pixelColor(0, 0), QColor(Qt::black));
    // Docked on the right, by the docking rules: the main window leaves it no
    // room beside it on this screen.
    auto docked = [&] {
        const QRect frame = window.frameGeometry();
        // geometry() leaves out the frame and frameGeometry() includes it, so the difference of
        // their tops is the height of the title bar.
        return DockedWindowRect(window.screen()->availableGeometry(),
                                {frame, window.geometry().top() - frame.top()},
                                thumbnail->frameGeometry().size(), WindowSide::Right);
    };
    // Retried, since the window manager may move the window a little after it was shown.
    QTRY_COMPARE(thumbnail->frameGeometry(), docked());

    // The close box unticks the menu item.
    thumbnail->close();
    QVERIFY(!window.thumbnail()->window());
    QVERIFY(!action->isChecked());
    QCOMPARE(m_settings.ShowThumbs, int64_t(0));

    // Ticked again; "Clear" closes it.
    action->trigger();
    QVERIFY(window.thumbnail()->window());
    window.findChild<QAction*>("actionClear")->trigger();
    QVERIFY(!window.thumbnail()->window());
    // Unlike the close box, "Clear" closes the window but leaves the item ticked.
    QVERIFY(action->isChecked());
}

void MainWindowTest::deleteLeavesTheNextRowCurrent() {
    MainWindow window(m_settings);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.addDroppedPaths(WriteImages(m_temp->path(), 4));
    // The window manager gives the keyboard back when the adding window closes.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    FileListView* view = window.listView();
    auto names = [&] {
        QStringList result;
        for (const FileItem& item : window.fileList().items()) {
            // Cuts "image002.png" to "image002", which keeps the expected strings short.
            result << item.name.left(8);
        }
        return result.join(' ');
    };
    view->setCurrentRow(1);
    // Row 1 holds image001. After it is gone, image002 moves up into row 1 and is current without
    // any further key.
    QTest::keyClick(view, Qt::Key_Delete);
    QCOMPARE(names(), QStringLiteral("image000 image002 image003"));
    QCOMPARE(view->currentRow(), 1);
    // A second Delete goes on from there, and so do the arrow keys.
    QTest::keyClick(view, Qt::Key_Delete);
    QCOMPARE(names(), QStringLiteral("image000 image003"));
    QCOMPARE(view->currentRow(), 1);
    QTest::keyClick(view, Qt::Key_Up);
    QCOMPARE(view->currentRow(), 0);
    QTest::keyClick(view, Qt::Key_Down);
    // Row 1 now holds image003, the last row. No row follows it, so the current row falls back to
    // 0, and to -1 once the list is empty.
    QTest::keyClick(view, Qt::Key_Delete);
    QCOMPARE(names(), QStringLiteral("image000"));
    QCOMPARE(view->currentRow(), 0);
    QTest::keyClick(view, Qt::Key_Delete);
    QCOMPARE(window.fileList().count(), 0);
    QCOMPARE(view->currentRow(), -1);
    QVERIFY(!window.buildButton()->isEnabled());
}

void MainWindowTest::editKeysMoveUndoAndRedo() {
    MainWindow window(m_settings);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QAction* undo = window.findChild<QAction*>("actionUndo");
    QAction* redo = window.findChild<QAction*>("actionRedo");
    QCOMPARE(undo->text(), QStringLiteral("&Undo"));
    QVERIFY(!undo->isEnabled());
    QCOMPARE(redo->text(), QStringLiteral("&Redo"));
    QVERIFY(!redo->isEnabled());

    // Dropped back to front, sorted by the drop: undone as one step.
    QStringList images = WriteImages(m_temp->path(), 4);
    // Handing the files over back to front makes the sorting visible: without it the order would
    // read 3210.
    std::reverse(images.begin(), images.end());
    window.addDroppedPaths(images);
    // Shortcuts reach a window's actions only while that window is active, so the keys below would
    // go nowhere without this.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    FileListView* view = window.listView();
    view->setFocus();
    auto order = [&] {
        QString result;
        for (const FileItem& item : window.fileList().items()) {
            // The eighth character is the last digit of "image002", so the whole list reads as a
            // short string such as 0213.
            result += item.name.at(7);
        }
        return result;
    };
    QCOMPARE(order(), QStringLiteral("0123"));
    QCOMPARE(undo->text(), QStringLiteral("&Undo Add 4 files"));

    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* order;
        int current;
        const char* undo;
        const char* redo;
    } steps[] = {
        {Qt::Key_Up, Qt::AltModifier, "0213", 1, "&Undo Move 1 file", "&Redo"},
        {Qt::Key_Down, Qt::AltModifier, "0123", 2, "&Undo Move 1 file", "&Redo"},
        {Qt::Key_Home, Qt::AltModifier, "2013", 0, "&Undo Move 1 file", "&Redo"},
        {Qt::Key_End, Qt::AltModifier, "0132", 3, "&Undo Move 1 file", "&Redo"},
        {Qt::Key_Z, Qt::ControlModifier, "2013", 0, "&Undo Move 1 file", "&Redo Move 1 file"},
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "0132", 3, "&Undo Move 1 file",
         "&Redo"},
        {Qt::Key_Z, Qt::ControlModifier, "2013", 0, "&Undo Move 1 file", "&Redo Move 1 file"},
        {Qt::Key_Y, Qt::ControlModifier, "0132", 3, "&Undo Move 1 file", "&Redo"},
        {Qt::Key_A, Qt::ControlModifier, "0132", 3, "&Undo Select all", "&Redo"},
        {Qt::Key_Delete, Qt::NoModifier, "", -1, "&Undo Remove 4 files", "&Redo"},
        {Qt::Key_Z, Qt::ControlModifier, "0132", 3, "&Undo Select all", "&Redo Remove 4 files"},
    };
    view->setCurrentRow(2);
    for (const auto& step : steps) {
        QTest::keyClick(view, step.key, step.modifiers);
        QCOMPARE(order(), QString::fromLatin1(step.order));
        QCOMPARE(view->currentRow(), step.current);
        QCOMPARE(undo->text(), QString::fromLatin1(step.undo));
        QCOMPARE(redo->text(), QString::fromLatin1(step.redo));
    }
    // The list's other state follows an undo: the ticks, the count in the
    // status bar, the build button.
    QCOMPARE(window.fileList().CountCheckedItems(), 4);
    QLabel* files = window.mainStatusBar()->field(MainStatusBar::FileCountField);
    QVERIFY2(files->text().startsWith("4 files"), qPrintable(files->text()));
    QVERIFY(window.buildButton()->isEnabled());

    // Reverse order from the menu, the checked rows being all of them.
    window.findChild<QAction*>("actionReverseOrder")->trigger();
    QCOMPARE(order(), QStringLiteral("2310"));
    QCOMPARE(undo->text(), QStringLiteral("&Undo Reverse order"));
    // Reverse, select all and the four moves.
    for (int i = 0; i < 6; ++i) {
        undo->trigger();
    }
    QCOMPARE(undo->text(), QStringLiteral("&Undo Add 4 files"));
    QCOMPARE(order(), QStringLiteral("0123"));
    undo->trigger();
    QCOMPARE(window.fileList().count(), 0);
    QVERIFY(!undo->isEnabled());
    QTRY_COMPARE(files->text(), QString());
    QVERIFY(!window.buildButton()->isEnabled());

    // "Build PDF" answers Alt+B.
    redo->trigger();
    int prompts = 0;
    // Takes the place of the save dialog. The empty answer means cancelled, so the key press is
    // counted but no PDF is built.
    window.setFileNamePrompt([&](const QString&, bool&) {
        ++prompts;
        return QString();
    });
    QVERIFY(window.buildButton()->isEnabled());
    QTest::keyClick(view, Qt::Key_B, Qt::AltModifier);
    // The access key presses the button visibly, then clicks it.
    QTRY_COMPARE(prompts, 1);
}

// The quad fixture's four colours (testsupport::kQuadColours: top-left,
// top-right, bottom-left, bottom-right) are where `image` should show them
// after a turn: at expected[i] for colour i.
bool ShowsColoursAt(const QImage& image, const std::array<QPoint, 4>& expected) {
    for (size_t i = 0; i < 4; ++i) {
        // JPEG coding, scaling and rendering shift colours a little, so a distance of up to 40
        // still counts as the same colour.
        if (testsupport::ColourDistance(image.pixel(expected[i]), testsupport::kQuadColours[i]) >
            40) {
            // The caller learns no more than true or false, so the colour and place that did not
            // match are written to the test log.
            qWarning("colour %zu at %d,%d is %08x", i, expected[i].x(), expected[i].y(),
                     image.pixel(expected[i]));
            return false;
        }
    }
    return true;
}

void MainWindowTest::turnKeysTurnThePagesAndUndoBringsBackPreviews() {
    // Rendering the pages and reading their sizes need external PDF tools; without them the test
    // is skipped, not failed.
    const std::string missing = testsupport::MissingPdfTools(
        {testsupport::PdfTool::Pdftoppm, testsupport::PdfTool::Pdfinfo});
    if (!missing.empty()) {
        QSKIP(missing.c_str());
    }
    // Lets JPG files go into the PDF unchanged, which the comparison of bytes near the end depends
    // on.
    m_settings.JpgNoRecompression = 1;
    m_settings.ShowThumbs = 1;
    // a.jpg is stored on its side with its orientation; b.jpg stands upright.
    const QString a = testsupport::CopyE2eFixture("orientation-6.jpg", m_temp->path(), "a.jpg");
    const QString b = testsupport::CopyE2eFixture("quad.jpg", m_temp->path(), "b.jpg");
    MainWindow window(m_settings);
    // After a build the window opens the folder of the PDF; this keeps a file manager from
    // starting.
    window.setUrlOpener([](const QUrl&) {});
    window.show();
    window.openPaths({a, b});
    // openPaths() adds the files later, from the event loop, so the count has to be waited for.
    QTRY_COMPARE(window.fileList().count(), 2);
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    FileListView* view = window.listView();
    view->setFocus();
    QAction* undo = window.findChild<QAction*>("actionUndo");
    FileList& list = window.fileList();

    // The quad turned right and turned left, as fractions of its turned size.
    const std::array<QPointF, 4> right = {{{0.75, 0.25}, {0.75, 0.75}, {0.25, 0.25}, {0.25, 0.75}}};
    const std::array<QPointF, 4> left = {{{0.25, 0.75}, {0.25, 0.25}, {0.75, 0.75}, {0.75, 0.25}}};
    const auto at = [](const std::array<QPointF, 4>& fractions, const QRectF& rect) {
        std::array<QPoint, 4> points;
        for (size_t i = 0; i < 4; ++i) {
            // On a page of 100 x 200, the fraction (0.75, 0.25) becomes the point (75, 50).
            points[i] = (rect.topLeft() +
                         QPointF(fractions[i].x() * rect.width(), fractions[i].y() * rect.height()))
                            .toPoint();
        }
        return points;
    };
    // The thumbnail shows the preview turned as its row: a picture twice as
    // high as wide, centred in the square.
    const auto thumbnailShows = [&](const std::array<QPointF, 4>& fractions) {
        ThumbnailWindow* thumbnail = window.thumbnail()->window();
        if (!thumbnail) {
            return false;
        }
        const QImage& canvas = thumbnail->canvas();
        const double side = canvas.width();
        // On a square canvas of 300 the picture covers x from 75 to 225 and the full height.
        return ShowsColoursAt(canvas, at(fractions, QRectF(side / 4, 0, side / 2, side)));
    };

    QCOMPARE(view->currentRow(), 0);
    QTest::keyClick(view, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(view->currentRow(), 0);
    QCOMPARE(list.at(0).turn, 90);
    // The picture is 200 x 100 when upright; the column shows the size after the turn.
    QCOMPARE(list.data(list.index(0, FileList::ResolutionColumn)).toString(),
             QStringLiteral("100 x 200"));
    QVERIFY(thumbnailShows(right));
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(view->currentRow(), 1);
    // A turn to the left from 0 is stored as 270, not as -90.
    QCOMPARE(list.at(1).turn, 270);
    QCOMPARE(undo->text(), QStringLiteral("&Undo Turn left 1 file"));
    QVERIFY(thumbnailShows(left));
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    // Undo takes back the turn of the second file alone; the first keeps its own step, which is
    // now the next to undo.
    QCOMPARE(list.at(1).turn, 0);
    QCOMPARE(view->currentRow(), 1);
    QCOMPARE(undo->text(), QStringLiteral("&Undo Turn right 1 file"));
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(list.at(1).turn, 270);
    QCOMPARE(view->currentRow(), 1);

    const QString pdf = m_temp->filePath("turned.pdf");
    window.setFileNamePrompt([&](const QString&, bool&) { return pdf; });
    QTest::keyClick(view, Qt::Key_B, Qt::AltModifier);
    // The window is disabled while a build runs. A file that has grown might still be in the
    // making, so both conditions are needed before the PDF is read.
    QTRY_VERIFY(QFileInfo(pdf).size() > 0 && window.isEnabled());
    QCOMPARE(testsupport::PageSizes(pdf), std::vector<QSizeF>(2, QSizeF(100, 200)));
    const QRectF page(0, 0, 100, 200);
    QVERIFY(ShowsColoursAt(testsupport::RenderPage(pdf, 1), at(right, page)));
    QVERIFY(ShowsColoursAt(testsupport::RenderPage(pdf, 2), at(left, page)));
    // Both photos went in as they are stored.
    const QByteArray written = testsupport::ReadFile(pdf);
    // Finding the complete file inside the PDF shows that the turn did not decode and store the
    // photo again.
    QVERIFY(written.contains(testsupport::ReadFile(a)));
    QVERIFY(written.contains(testsupport::ReadFile(b)));

    // A removed row put back by an undo gets its preview again, turned as
    // before, while the window goes on.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    view->setFocus();
    view->setCurrentRow(0);
    QTest::keyClick(view, Qt::Key_Delete);
    QCOMPARE(list.count(), 1);
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(list.count(), 2);
    QCOMPARE(view->currentRow(), 0);
    QCOMPARE(list.at(0).turn, 90);
    // The row is back at once, but its preview is made again afterwards, so this and the thumbnail
    // are waited for.
    QTRY_VERIFY(!list.at(0).preview.isNull());
    QTRY_VERIFY(thumbnailShows(right));
    // Ends the test when no more previews are due.
    QTRY_VERIFY(window.previewRestore()->idle());
}

void MainWindowTest::menuKeysOpenTheRowMenuAtTheRow() {
    MainWindow window(m_settings);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.addDroppedPaths(WriteImages(m_temp->path(), 3));
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    FileListView* view = window.listView();
    view->setFocus();
    view->setCurrentRow(1);
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_F10, Qt::ShiftModifier}, std::pair{Qt::Key_Menu, Qt::NoModifier}}) {
        QPoint openedAt;
        QStringList texts;
        // The menu runs its own event loop inside keyClick(), so whatever reads and closes it is
        // scheduled before the key is pressed. The variables it fills are read after keyClick()
        // returns.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            openedAt = menu->pos();
            for (QAction* action : menu->actions()) {
                texts << action->text();
            }
            // Without this keyClick() would not return.
            menu->close();
        });
        QTest::keyClick(view, key, modifiers);
        // Beside the current row, wherever the mouse is.
        QCOMPARE(openedAt, view->rowMenuPosition(1));
        const QRect row = view->visualRect(window.fileList().index(1, 0));
        const int openedY = view->viewport()->mapFromGlobal(openedAt).y();
        // The extra pixel allows a menu that begins right below the row.
        QVERIFY(openedY >= row.top() && openedY <= row.bottom() + 1);
        QVERIFY2(texts.contains("Move image001.png up\t[Alt+Up]"), qPrintable(texts.join('|')));
    }
    // "Move down" from the row's menu acts like Alt+Down.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        for (QAction* action : menu->actions()) {
            if (action->text().startsWith("Move image001.png down")) {
                // The menu is closed before the move changes the list, and the loop is left right
                // after the trigger, so the menu's actions are not touched again.
                menu->close();
                action->trigger();
                return;
            }
        }
    });
    QTest::keyClick(view, Qt::Key_Menu);
    // The file was in row 1, and the current row moves along with it.
    QCOMPARE(window.fileList().at(2).name, QStringLiteral("image001.png"));
    QCOMPARE(view->currentRow(), 2);
}

void MainWindowTest::theWheelOverTheButtonScrollsTheList() {
    MainWindow window(m_settings);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    AddItems(window.fileList(), 60, 1000);
    // The items went straight into the list, past the drop handling, so the window is told to
    // bring its commands up to date.
    window.UpdateListCommands();
    FileListView* view = window.listView();
    // Leaves room to scroll both ways from row 10.
    QTRY_VERIFY(view->verticalScrollBar()->maximum() > 20);
    view->verticalScrollBar()->setValue(10);
    QPushButton* button = window.buildButton();
    auto turn = [&](int delta) {
        const QPointF at(button->width() / 2.0, button->height() / 2.0);
        QWheelEvent wheel(at, button->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // As from the mouse: the button ignores it and it goes to the window.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        qApp->notify(button, &wheel);
    };
    // 120 is one notch of a usual mouse wheel, away from the user, and moves the list up one row,
    // from 10 to 9. The -240 below are two notches the other way, to 11.
    turn(120);
    QCOMPARE(TopRow(view), 9);
    turn(-240);
    QCOMPARE(TopRow(view), 11);
}

void MainWindowTest::buildCommandWritesThePdf() {
    MainWindow window(m_settings);
    window.show();
    window.addDroppedPaths(WriteImages(m_temp->path(), 3));
    // Single files suggest no name for the PDF; a folder does, as
    // addFilesAndFolderGoThroughTheDropHandling() shows.
    QCOMPARE(window.suggestedPdfName(), QString());

    const QString pdf = m_temp->filePath("album");
    QString offered;
    window.setFileNamePrompt([&](const QString& initial, bool& pdfFilter) {
        offered = initial;
        // The second argument is an answer too: true says that the PDF filter was chosen, so
        // "album" is completed to album.pdf. The log takes that full name and adds .log.
        pdfFilter = true;
        return pdf;
    });
    QList<QUrl> opened;
    window.setUrlOpener([&](const QUrl& url) { opened << url; });
    // Set after the window was built, which works because the window reads m_settings when it
    // needs a value.
    m_settings.DocTitleFromFileName = 1;

    window.buildCommand();
    QVERIFY(QFileInfo(pdf + ".pdf").size() > 0);
    QVERIFY(QFileInfo::exists(pdf + ".pdf.log"));
    // The title is the file name without its extension.
    QCOMPARE(m_settings.DocTitle, QStringLiteral("album"));
    QVERIFY(window.isEnabled());
    // OpenDir is on by default: the folder of the PDF is opened, not the PDF.
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(m_temp->path())});
    // Stored with a separator at its end, so a comparison with a bare folder path would fail.
    QCOMPARE(m_settings.LastDirectory, m_temp->path() + QDir::separator());
}

void MainWindowTest::cancelInTheProgressWindowWritesNoPdf() {
    MainWindow window(m_settings);
    window.show();
    // Twenty larger images keep the build going long enough for the click to land before the last
    // page.
    window.addDroppedPaths(WriteImages(m_temp->path(), 20, 400));
    const QString pdf = m_temp->filePath("cancelled.pdf");
    window.setFileNamePrompt([&](const QString&, bool&) { return pdf; });
    window.setUrlOpener([](const QUrl&) {});

    // Press Cancel as soon as the progress window is up; it takes effect after
    // the page in hand.
    bool pressed = false;
    QTimer presser;
    connect(&presser, &QTimer::timeout, [&] {
        auto* progress = window.findChild<BuildProgressWindow*>();
        // The timer keeps firing while the window is up; the flag limits it to one click.
        if (progress && progress->isVisible() && !pressed) {
            QTest::mouseClick(progress->cancelButton(), Qt::LeftButton);
            pressed = true;
        }
    });
    presser.start(1);
    window.buildCommand();
    presser.stop();
    QVERIFY(pressed);
    // Cancelling leaves no PDF behind but keeps the log, which shows how far the build came: the
    // first page was done and the twentieth was not.
    QVERIFY(!QFileInfo::exists(pdf));
    QFile log(pdf + ".log");
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    QVERIFY(text.contains("[OK] Page 1:"));
    QVERIFY(!text.contains("[OK] Page 20:"));
    QVERIFY(window.isEnabled());
}

void MainWindowTest::buildOffersTheOptionsFirst_data() {
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK goes on") << true;
    QTest::newRow("Cancel ends the build") << false;
}

void MainWindowTest::buildOffersTheOptionsFirst() {
    QFETCH(bool, ok);
    // init() turned this off for the other tests.
    m_settings.ShowOptions = 1;
    MainWindow window(m_settings);
    window.show();
    window.addDroppedPaths(WriteImages(m_temp->path(), 2));
    const QString pdf = m_temp->filePath("offered.pdf");
    int prompts = 0;
    window.setFileNamePrompt([&](const QString&, bool&) {
        ++prompts;
        return pdf;
    });
    window.setUrlOpener([](const QUrl&) {});
    // What the options window applies is what the build uses.
    WhenOptionsOpen driver([&](SettingsPanel& panel) {
        // Changed in both rows of the data. OK must carry it into the settings, so that the status
        // bar changes to PNG, and Cancel must drop it, so that JPG : 8 stays.
        panel.findChild<QCheckBox*>("jpgCompressionCheck")->setChecked(false);
        QTest::mouseClick(ok ? panel.okButton() : panel.cancelButton(), Qt::LeftButton);
    });
    window.buildCommand();
    QVERIFY(driver.opened());
    // Cancel ends the command before a file name is asked for, so neither a PDF nor a log appears.
    QCOMPARE(prompts, ok ? 1 : 0);
    QCOMPARE(QFileInfo::exists(pdf), ok);
    QCOMPARE(QFileInfo::exists(pdf + ".log"), ok);
    QCOMPARE(m_settings.JpgCompression, ok ? int64_t(0) : int64_t(1));
    QCOMPARE(window.mainStatusBar()->field(MainStatusBar::CompressionField)->text(),
             ok ? QStringLiteral("PNG") : QStringLiteral("JPG : 8"));
    QVERIFY(window.isEnabled());
}

void MainWindowTest::optionsOpenFromTheMenuAndTheStatusBar_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("More options ...") << "menu";
    QTest::newRow("double click on the status bar") << "double click";
}

void MainWindowTest::optionsOpenFromTheMenuAndTheStatusBar() {
    QFETCH(QString, way);
    {
        // The block ends the window's life before the settings file is read below.
        MainWindow window(m_settings);
        window.show();
        window.addDroppedPaths(WriteImages(m_temp->path(), 3));
        window.listView()->setCurrentRow(1);
        const QString nameShown = window.fileList().data(window.fileList().index(1, 0)).toString();
        QCOMPARE(nameShown, QStringLiteral("image001.png"));

        if (way == "double click") {
            // A single click opens nothing.
            WhenOptionsOpen unexpected([](SettingsPanel& panel) { panel.reject(); });
            QTest::mouseClick(window.mainStatusBar()->field(MainStatusBar::ScalingField),
                              Qt::LeftButton);
            QCoreApplication::processEvents();
            QVERIFY(!unexpected.opened());
        }
        bool locked = false;
        WhenOptionsOpen driver([&](SettingsPanel& panel) {
            // The listed files lock the preview size.
            locked = !panel.findChild<QWidget*>("thumbSize300Option")->isEnabled();
            panel.findChild<QSlider*>("jpgQualitySlider")->setValue(3);
            panel.findChild<QCheckBox*>("showFullPathCheck")->setChecked(true);
            panel.findChild<QCheckBox*>("jpgNoRecompressionCheck")->setChecked(true);
            // Return stands for the OK button here; the other tests click it or call accept().
            QTest::keyClick(&panel, Qt::Key_Return);
        });
        if (way == "menu") {
            window.findChild<QAction*>("actionMoreOptions")->trigger();
        } else {
            QTest::mouseDClick(window.mainStatusBar()->field(MainStatusBar::PaperField),
                               Qt::LeftButton);
        }
        QVERIFY(driver.opened());
        QVERIFY(locked);
        QCOMPARE(m_settings.JpgQuality, int64_t(3));
        // The status bar, the rows and the note show what OK applied; the
        // current row stays.
        QCOMPARE(window.mainStatusBar()->field(MainStatusBar::CompressionField)->text(),
                 QStringLiteral("JPG : 3"));
        // The same cell showed the bare name before, so the rows were refreshed without adding the
        // files again.
        QCOMPARE(window.fileList().data(window.fileList().index(1, 0)).toString(),
                 m_temp->filePath("image001.png"));
        QCOMPARE(window.listView()->currentRow(), 1);
        QCOMPARE(window.findChild<QLabel*>("noteText")->text(),
                 QStringLiteral("JPG storing is enabled"));
        QVERIFY(window.isEnabled());
        QVERIFY(window.close());
    }
    // The settings file written on quitting carries them.
    QFile file(m_temp->filePath("duzere.ini"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    for (const char* line :
         {"JpgQuality = 3\r\n", "ShowFullPath = 1\r\n", "JpgNoRecompression = 1\r\n"}) {
        QVERIFY2(saved.contains(line), line);
    }
}

void MainWindowTest::optionsWithoutProbingTurnTheThumbnailOff() {
    m_settings.ShowThumbs = 1;
    MainWindow window(m_settings);
    window.show();
    QAction* thumbnail = window.findChild<QAction*>("actionShowThumbnail");
    QVERIFY(thumbnail->isChecked() && thumbnail->isEnabled());
    // Previews come from the probing of images. Switching it off must also clear ShowThumbs and
    // the tick, not just disable the menu item.
    WhenOptionsOpen driver([](SettingsPanel& panel) {
        panel.findChild<QCheckBox*>("preprocessingCheck")->setChecked(false);
        panel.accept();
    });
    window.findChild<QAction*>("actionMoreOptions")->trigger();
    QVERIFY(driver.opened());
    QCOMPARE(m_settings.ShowThumbs, int64_t(0));
    QVERIFY(!thumbnail->isChecked());
    QVERIFY(!thumbnail->isEnabled());
}

void MainWindowTest::quittingSavesTheSettings() {
    m_settings.JpgQuality = 5;
    {
        // The settings are written when the window closes, so the file is read after this block.
        MainWindow window(m_settings);
        window.show();
        QVERIFY(window.close());
    }
    QFile file(m_temp->filePath("duzere.ini"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    QVERIFY(saved.startsWith("; ****"));
    QVERIFY(saved.contains("JpgQuality = 5\r\n"));
}

void MainWindowTest::secondStartRaisesTheFirstAndEnds() {
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    // The folder the second start makes in the same runtime folder.
    const PrivateFolder folder = SingleInstanceFolder(runtime.path(), QString());
    QVERIFY2(!folder.path.isEmpty(), qPrintable(folder.problem));
    // This process plays the first start: it holds the instance under the name and in the folder
    // that the real program will look for.
    SingleInstance first(ProgramTitle(), folder.path);
    QVERIFY(first.ensureSingleInstance());
    QSignalSpy raised(&first, &SingleInstance::activationRequested);

    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    // Lets the program start without a display.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // A settings file the second start must not touch.
    environment.insert("XDG_CONFIG_HOME", m_temp->filePath("config"));
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(DUZERE_PROGRAM), {});
    QVERIFY(second.waitForStarted());
    // Waiting runs this process's event loop, which the first instance needs to answer the second.
    QVERIFY(raised.wait(10000));
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    // The second start has to end before it creates its settings folder.
    QVERIFY(!QFileInfo::exists(m_temp->filePath("config")));
}

void MainWindowTest::menusHaveMnemonicsAndTheUsualKeys() {
    MainWindow window(m_settings);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QList<QChar> titles;
    for (QAction* menuAction : window.menuBar()->actions()) {
        const QChar title = MnemonicOf(menuAction->text());
        QVERIFY2(!title.isNull(), qPrintable(menuAction->text()));
        // Letters have to differ among the menu titles, and again within each single menu, but an
        // entry may use the letter of a title or of an entry in another menu.
        QVERIFY2(!titles.contains(title), qPrintable(menuAction->text()));
        titles << title;
        QList<QChar> items;
        for (QAction* item : menuAction->menu()->actions()) {
            if (item->isSeparator()) {
                continue;
            }
            const QChar letter = MnemonicOf(item->text());
            QVERIFY2(!letter.isNull(), qPrintable(item->text()));
            QVERIFY2(!items.contains(letter), qPrintable(item->text()));
            items << letter;
        }
    }
    const struct {
        const char* action;
        QKeySequence keys;
    } shortcuts[] = {
        {"actionAddFiles", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"actionSelectAll", QKeySequence(Qt::CTRL | Qt::Key_A)},
        {"actionQuit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {"actionHelp", QKeySequence(Qt::Key_F1)},
    };
    for (const auto& shortcut : shortcuts) {
        QCOMPARE(window.findChild<QAction*>(shortcut.action)->shortcut(), shortcut.keys);
    }

    // The keys at work: Ctrl+A ticks every row while the list has the focus,
    // F10 and Alt+F open the Files menu, Del still removes, Ctrl+Q quits.
    window.addDroppedPaths(WriteImages(m_temp->path(), 3));
    // The adding window had the focus for a moment.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Ctrl+A goes to whatever widget has the focus, so the list gets it first.
    window.listView()->setFocus();
    QTest::keyClick(window.listView(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(window.fileList().CountCheckedItems(), 3);
    auto* filesMenu = window.findChild<QMenu*>("filesMenu");
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_F10, Qt::NoModifier}, std::pair{Qt::Key_F, Qt::AltModifier}}) {
        QTest::keyClick(&window, key, modifiers);
        QTRY_COMPARE(QApplication::activePopupWidget(), filesMenu);
        QTest::keyClick(filesMenu, Qt::Key_Escape);
        QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
        // The first Escape closes the menu, but the menu bar may keep the keyboard; the second
        // gives it up, so that both rounds start from the same state.
        QTest::keyClick(window.menuBar(), Qt::Key_Escape);
    }
    window.listView()->setFocus();
    // All three rows are still ticked, so one Delete removes them all.
    QTest::keyClick(window.listView(), Qt::Key_Delete);
    QCOMPARE(window.fileList().count(), 0);
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY(!window.isVisible());
}

void MainWindowTest::addFilesAndFolderGoThroughTheDropHandling() {
    MainWindow window(m_settings);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const QString folder = m_temp->filePath("photos");
    QVERIFY(QDir().mkpath(folder + "/more"));
    const QStringList images = WriteImages(folder, 3);
    const QStringList deeper = WriteImages(folder + "/more", 2);
    const QString text = folder + "/notes.txt";
    QFile notes(text);
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("not an image");
    notes.close();

    // A drop sets the folder the dialog starts in.
    window.addDroppedPaths({deeper[0]});
    QCOMPARE(window.addStartFolder(), folder + "/more");
    // Clearing the list does not forget the folder of the last drop, as the dialog's starting
    // folder shows below.
    window.findChild<QAction*>("actionClear")->trigger();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // Two images picked in reverse order and a text file: sorted, and the
    // text file shown in the skipped-files window.
    QString seenDirectory;
    QStringList seenFilters;
    bool multiple = false;
    bool skippedShown = false;
    // Two windows follow each other from one key press: the file dialog, then the window that
    // lists the skipped text file. The object name tells this dialog from the one for folders.
    ModalScript addFiles({
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (dialog == nullptr || dialog->objectName() != "addFilesDialog") {
                return false;
            }
            seenDirectory = dialog->directory().absolutePath();
            seenFilters = dialog->nameFilters();
            multiple = dialog->fileMode() == QFileDialog::ExistingFiles;
            dialog->setDirectory(folder);
            // Qt's file dialog takes several names in its edit field when each one stands in
            // quotes.
            dialog->findChild<QLineEdit*>("fileNameEdit")
                ->setText("\"image002.png\" \"image000.png\" \"notes.txt\"");
            // accept() is protected in QFileDialog but public in QDialog, hence the cast to the
            // base class.
            static_cast<QDialog*>(dialog)->accept();
            return true;
        },
        [&](QWidget* modal) {
            if (qobject_cast<SkippedFilesWindow*>(modal) == nullptr) {
                return false;
            }
            skippedShown = true;
            modal->close();
            return true;
        },
    });
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
    QTRY_COMPARE(addFiles.stepsDone(), size_t(2));
    QCOMPARE(seenDirectory, folder + "/more");
    QVERIFY(multiple);
    QCOMPARE(seenFilters,
             QStringList({"Images (*.jpg *.jpeg *.jpe *.jfif *.png *.bmp *.dib *.tif *.tiff *.gif "
                          "*.heic *.heif *.avif *.webp)",
                          "All files (*)"}));
    QVERIFY(skippedShown);
    QCOMPARE(window.fileList().count(), 2);
    // The names were typed with image002 first, so this order comes from the sorting.
    QCOMPARE(window.fileList().at(0).path, images[0]);
    QCOMPARE(window.fileList().at(1).path, images[2]);
    QCOMPARE(window.suggestedPdfName(), QString());

    // A folder, chosen in the folder dialog, which starts where the last
    // files came from; a single folder on a cleared list names the PDF.
    window.findChild<QAction*>("actionClear")->trigger();
    // Left in place, the text file would bring up the skipped-files window again, and the script
    // below has no step to close it.
    QFile::remove(text);
    ModalScript addFolder({[&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr || dialog->objectName() != "addFolderDialog") {
            return false;
        }
        seenDirectory = dialog->directory().absolutePath();
        multiple = dialog->fileMode() == QFileDialog::Directory;
        dialog->selectFile(folder);
        static_cast<QDialog*>(dialog)->accept();
        return true;
    }});
    window.findChild<QAction*>("actionAddFolder")->trigger();
    QCOMPARE(addFolder.stepsDone(), size_t(1));
    QVERIFY2(multiple, "a folder dialog");
    QCOMPARE(seenDirectory, folder);
    // Three, not five: the images in the folder below are left out, since subfolder recursion is
    // off by default.
    QCOMPARE(window.fileList().count(), 3);
    QCOMPARE(window.suggestedPdfName(), QStringLiteral("photos.pdf"));

    // A cancelled dialog adds nothing.
    ModalScript cancel({[&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr) {
            return false;
        }
        dialog->reject();
        return true;
    }});
    window.addFilesCommand();
    QCOMPARE(cancel.stepsDone(), size_t(1));
    QCOMPARE(window.fileList().count(), 3);
}

void MainWindowTest::pathsOnTheCommandLineAreAddedAndHandedToTheRunningInstance() {
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const QString folder = m_temp->filePath("album");
    QVERIFY(QDir().mkpath(folder));
    const QStringList images = WriteImages(folder, 3);

    // This process starts the way the program starts, with a folder and a
    // relative path on its command line.
    QDir::setCurrent(folder);
    // Starts at a value that is not a success code, so the 0 checked below must have been set by
    // StartProgram.
    int exitCode = -1;
    std::unique_ptr<ProgramSession> first =
        StartProgram({"--", "image001.png", folder}, runtime.path(), exitCode);
    QVERIFY(first);
    QCOMPARE(exitCode, 0);
    MainWindow& window = *first->window;
    QVERIFY(window.isVisible());
    // Added once the event loop runs.
    QCOMPARE(window.fileList().count(), 0);
    // One file given by name plus the three in the folder: image001.png is listed twice, since
    // duplicates are kept.
    QTRY_COMPARE(window.fileList().count(), 4);

    // The real program, started again, hands over its paths (one of them a
    // URL as file managers give them) and ends at once.
    const QString later = m_temp->filePath("later.png");
    QVERIFY(QFile::copy(images[0], later));
    // Lets the test see that taking over paths also brings a minimised window back.
    window.showMinimized();
    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_HOME", m_temp->filePath("config"));
    second.setProcessEnvironment(environment);
    // "later.png" exists in this folder and not in the one where the first instance runs, so the
    // second start has to make the path absolute before it hands it over.
    second.setWorkingDirectory(m_temp->path());
    second.start(QStringLiteral(DUZERE_PROGRAM),
                 {"later.png", QUrl::fromLocalFile(images[2]).toString()});
    QVERIFY(second.waitForStarted());
    // The second start waits for the first to take the paths, so this loop
    // must keep the first one's events going.
    QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 15000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(!QFileInfo::exists(m_temp->filePath("config")));
    // Four files from before plus the two handed over.
    QTRY_COMPARE(window.fileList().count(), 6);
    QVERIFY(!window.isMinimized());
    QStringList paths;
    for (const FileItem& item : window.fileList().items()) {
        paths << item.path;
    }
    QVERIFY(paths.contains(later));
    // Once from the folder and once from the URL.
    QCOMPARE(paths.count(images[2]), 2);

    // Help and a usage error are answered without a window or a hand-over.
    for (const auto& [argument, code] : {std::pair{"--help", 0}, std::pair{"--nonsense", 2}}) {
        QProcess asked;
        asked.setProcessEnvironment(environment);
        asked.start(QStringLiteral(DUZERE_PROGRAM), {argument});
        QVERIFY(asked.waitForFinished(10000));
        QCOMPARE(asked.exitCode(), code);
        const QByteArray said =
            code == 0 ? asked.readAllStandardOutput() : asked.readAllStandardError();
        QVERIFY2(said.contains("duzere"), said.constData());
    }
    QCOMPARE(window.fileList().count(), 6);
    // The current folder must not stay inside the temporary folder that cleanup() deletes.
    QDir::setCurrent(QDir::tempPath());
}

void MainWindowTest::pathsWaitWhileTheWindowIsHeld() {
    MainWindow window(m_settings);
    window.show();
    const QStringList images = WriteImages(m_temp->path(), 2);
    // The same state the window is in while a build runs.
    window.setEnabled(false);
    window.openPaths({images[0]});
    window.openPaths({images[1]});
    // Long enough for paths that did not wait to show up in the list.
    QTest::qWait(300);
    QCOMPARE(window.fileList().count(), 0);
    window.setEnabled(true);
    // Both calls are remembered, and enabling the window is enough to have them added; openPaths()
    // is not called again.
    QTRY_COMPARE(window.fileList().count(), 2);
}

void MainWindowTest::aMissingPathOnTheCommandLineIsNamedNotFound() {
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const QString missing = m_temp->filePath("no such photo.jpg");
    QString text;
    // Set up before the program starts, because the message box comes from the event loop and
    // waits there for its button.
    ModalScript script({ReadMessageBox(text)});
    int exitCode = -1;
    std::unique_ptr<ProgramSession> session = StartProgram({missing}, runtime.path(), exitCode);
    QVERIFY(session);
    QTRY_COMPARE(script.stepsDone(), size_t(1));
    QCOMPARE(text, "No files added.\n\n" + missing + ": not found");
    QCOMPARE(session->window->fileList().count(), 0);
}

void MainWindowTest::programArguments_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("error");
    QTest::newRow("none") << QStringList() << QStringList() << QString();
    // Relative names are joined to the folder given to the parser and cleaned: "../c" from
    // /work/here becomes /work/c. None of these paths needs to exist.
    QTest::newRow("absolute and relative")
        << QStringList{"/pics/a.jpg", "b.png", "../c"}
        << QStringList{"/pics/a.jpg", "/work/here/b.png", "/work/c"} << QString();
    // The scheme is removed and %20 becomes a blank.
    QTest::newRow("file URL") << QStringList{"file:///pics/my%20trip"}
                              << QStringList{"/pics/my trip"} << QString();
    QTest::newRow("after --, a dash is a name")
        << QStringList{"--", "-odd.jpg", "--help"}
        << QStringList{"/work/here/-odd.jpg", "/work/here/--help"} << QString();
    // The paths read before the bad option are still returned along with the error.
    QTest::newRow("unknown option")
        << QStringList{"a.jpg", "--frobnicate"} << QStringList{"/work/here/a.jpg"}
        << QStringLiteral("unknown option --frobnicate");
}

void MainWindowTest::programArguments() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, paths);
    QFETCH(QString, error);
    const ProgramArguments parsed = ParseProgramArguments(arguments, "/work/here");
    QCOMPARE(parsed.paths, paths);
    QCOMPARE(parsed.error, error);
    // Holds for the row with "--help" after "--" too, where the word is a file name and not an
    // option.
    QVERIFY(!parsed.help && !parsed.version);
    QVERIFY(ParseProgramArguments({"-h"}, "/").help);
    QVERIFY(ParseProgramArguments({"--version"}, "/").version);
}

void MainWindowTest::handOverRequestsArriveWholeOrNotAtAll() {
    // A line feed inside a name must not be taken for the end of that name, and letters outside
    // ASCII have to survive the encoding.
    const QStringList sent = {"/pics/a.jpg", "/pics/snow\nman.png", QString::fromUtf8("/fotos/ñu")};
    const QByteArray request = SingleInstance::EncodeRequest(sent);
    // Byte by byte, as a slow socket may deliver it.
    QByteArray pending;
    QStringList received;
    for (qsizetype i = 0; i < request.size(); ++i) {
        pending += request.at(i);
        // The buffer is passed by reference. An incomplete request stays in it and the result is
        // false; with the last byte the result turns true and the request is taken out of the
        // buffer.
        const bool whole = SingleInstance::DecodeRequest(pending, received);
        QCOMPARE(whole, i + 1 == request.size());
    }
    QCOMPARE(received, sent);
    QVERIFY(pending.isEmpty());
    // Bytes that are not a request are dropped, not waited for.
    QByteArray noise("GET / HTTP/1.0\r\n\r\n");
    // False alone can also mean that more bytes are needed; the emptied buffer is what marks these
    // as no request.
    QVERIFY(!SingleInstance::DecodeRequest(noise, received));
    QVERIFY(noise.isEmpty());
}

void MainWindowTest::buildIntoAMissingFolderFailsBeforeAnyPage() {
    MainWindow window(m_settings);
    window.show();
    window.addDroppedPaths(WriteImages(m_temp->path(), 3));
    const QString missing = m_temp->filePath("gone/album.pdf");
    int prompts = 0;
    window.setFileNamePrompt([&](const QString&, bool&) {
        ++prompts;
        // The folder "gone" is not created, so the first answer has to fail. The second is empty
        // and ends the command, which otherwise would ask once more.
        return prompts == 1 ? missing : QString();
    });
    window.setUrlOpener([](const QUrl&) { QFAIL("nothing was written"); });
    QString text;
    bool progressSeen = false;
    QTimer watch;
    // The build blocks, so a timer looks out for the progress window, which must not appear when
    // the output is refused before the first page.
    connect(&watch, &QTimer::timeout, [&] {
        if (auto* progress = window.findChild<BuildProgressWindow*>();
            progress && progress->isVisible()) {
            progressSeen = true;
        }
    });
    watch.start(1);
    ModalScript script({ReadMessageBox(text)});
    window.buildCommand();
    QCOMPARE(script.stepsDone(), size_t(1));
    // The expected text is built by the program's own function and then given the line feeds a
    // message box shows; the next check makes sure that it really names the path and the reason.
    QCOMPARE(text,
             MessageTextWithLineFeeds(OutputRefusedText(missing, "No such file or directory")));
    QVERIFY(text.contains(missing + ": No such file or directory"));
    QVERIFY(!progressSeen);
    // The name is asked for again.
    QCOMPARE(prompts, 2);
    QVERIFY(window.isEnabled());
}

void MainWindowTest::helpThatCannotBeOpenedSaysSo() {
    MainWindow window(m_settings);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QList<QUrl> asked;
    // Records each request and reports failure. The list stays empty below, since a page that is
    // not found is not passed on to be opened.
    window.setHelpOpener([&](const QUrl& url) {
        asked << url;
        return false;
    });
    QString text;
    ModalScript script({ReadMessageBox(text)});
    QTest::keyClick(&window, Qt::Key_F1);
    QTRY_COMPARE(script.stepsDone(), size_t(1));
    // No help stands beside the test program: the message names the page
    // where an installed program keeps it.
    QVERIFY(asked.isEmpty());
    QCOMPARE(text, "The help page cannot be found:\n\n" +
                       InstalledHelpPagePath(QCoreApplication::applicationDirPath(), {}));
    QVERIFY(text.endsWith("/share/duzere/help/index.html"));

    // F1 in the options window says the same of its tab's page; the window
    // closes after it, whether a message came or not.
    QString optionsText;
    ModalScript optionsScript({[](QWidget* modal) {
                                   auto* panel = qobject_cast<SettingsPanel*>(modal);
                                   if (panel == nullptr) {
                                       return false;
                                   }
                                   // The first tab, whose page is Tab1.html.
                                   panel->findChild<QTabWidget*>()->setCurrentIndex(0);
                                   // F1 opens a message box that blocks until it is answered.
                                   // Queued, the key is pressed after this step has returned, so
                                   // the script can move on to the step that reads the box.
                                   // reject() then runs once the box is closed.
                                   QMetaObject::invokeMethod(
                                       panel,
                                       [panel] {
                                           QTest::keyClick(panel, Qt::Key_F1);
                                           panel->reject();
                                       },
                                       Qt::QueuedConnection);
                                   return true;
                               },
                               ReadMessageBox(optionsText)});
    window.findChild<QAction*>("actionMoreOptions")->trigger();
    // No waiting needed: trigger() returns after the options window has closed, and by then both
    // steps are done.
    QCOMPARE(optionsScript.stepsDone(), size_t(2));
    QVERIFY(asked.isEmpty());
    QCOMPARE(optionsText,
             "The help page cannot be found:\n\n" +
                 InstalledHelpPagePath(QCoreApplication::applicationDirPath(), "Tab1.html"));
}

void MainWindowTest::pdfExtensionRule_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("pdfFilter");
    QTest::addColumn<QString>("expected");
    QTest::newRow("pdf filter adds the extension") << "/d/report" << true << "/d/report.pdf";
    // With the filter for all files a name is taken as typed.
    QTest::newRow("all files keeps the name") << "/d/report" << false << "/d/report";
    QTest::newRow("an extension stays") << "/d/report.old" << true << "/d/report.old";
    // What follows the last dot is " final"; because of its blank it does not count as an
    // extension, and .pdf is added.
    QTest::newRow("an extension with a blank is none")
        << "/d/my file. final" << true << "/d/my file. final.pdf";
    // An empty name means cancelled; adding the extension would turn it into a file called ".pdf".
    QTest::newRow("a cancelled prompt stays empty") << "" << true << "";
}

void MainWindowTest::pdfExtensionRule() {
    QFETCH(QString, typed);
    QFETCH(bool, pdfFilter);
    QFETCH(QString, expected);
    QCOMPARE(MainWindow::WithPdfExtension(typed, pdfFilter), expected);
}

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
