// Takes the screenshots of the README: the main window with a list, its Files
// menu, the build progress window during a build, the about window, the
// thumbnail window docked and free, a row being dragged, the context menu of a
// row, a row turned right with its thumbnail, the Edit menu after that turn and
// each tab of the options window. Run it on an X server with a window
// manager (scripts/take-screenshots.sh does that under Xvfb). With "scaled"
// after the folder it takes only the options window, named for the 1.5x
// scaling the script sets then (QT_SCALE_FACTOR=1.5); the tabs to take may follow.

#include "buildjob/ui/BuildProgressWindow.h"
#include "filelist/ui/FileListView.h"
#include "filelist/ui/ThumbnailDisplay.h"
#include "settings/SettingsFile.h"
#include "settings/ui/SettingsPanel.h"
#include "shell/AboutWindow.h"
#include "shell/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace {

// Lets the window manager map and decorate what was just shown.
void Settle(int milliseconds = 600) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

void Grab(const QWidget* window, const QString& path, int margin = 24) {
    Settle();
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = window->frameGeometry().adjusted(-margin, -margin, margin, margin);
    screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(path);
}

void GrabArea(const QRect& area, const QString& path) {
    Settle();
    QScreen* screen = QGuiApplication::primaryScreen();
    screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(path);
}

// The main window and the thumbnail window beside it.
QRect WithThumbnail(const MainWindow& window, int margin = 24) {
    QRect area = window.frameGeometry();
    if (const ThumbnailWindow* thumbnail = window.thumbnail()->window()) {
        area = area.united(thumbnail->frameGeometry());
    }
    return area.adjusted(-margin, -margin, margin, margin);
}

void SetShowThumbnail(MainWindow& window, bool on) {
    QAction* action = window.findChild<QAction*>(QStringLiteral("actionShowThumbnail"));
    if (action->isChecked() != on) {
        action->trigger();
    }
}

// The list of photos with the thumbnail window docked to its right.
void ShootThumbnailDocked(MainWindow& window, Settings& settings, const QDir& output) {
    settings.ThumbLocked = 1;
    settings.ThumbSide = 2;
    window.move(20, 60);
    window.resize(600, 400);
    window.listView()->setCurrentRow(2);
    SetShowThumbnail(window, true);
    Settle();
    GrabArea(WithThumbnail(window), output.filePath(QStringLiteral("thumbnail-docked.png")));
}

// The same, unlocked: the user has put the window elsewhere, and it stays
// there while the main window moves.
void ShootThumbnailFree(MainWindow& window, Settings& settings, const QDir& output) {
    SetShowThumbnail(window, false);
    settings.ThumbLocked = 0;
    window.listView()->setCurrentRow(5);
    SetShowThumbnail(window, true);
    Settle();
    // Where a user would drag it by its title bar.
    window.thumbnail()->window()->move(640, 20);
    Settle();
    window.move(20, 250);
    Settle();
    GrabArea(WithThumbnail(window), output.filePath(QStringLiteral("thumbnail-free.png")));
    SetShowThumbnail(window, false);
    settings.ThumbLocked = 1;
}

// A row on its way to another place, with the label that follows the cursor.
void ShootDragInProgress(MainWindow& window, const QDir& output) {
    window.move(120, 80);
    window.resize(720, 460);
    Settle();
    FileListView* view = window.listView();
    const QRect target = view->visualRect(view->model()->index(6, 0));
    const QPoint cursor(target.left() + 160, target.center().y());
    view->setDragRunner([&](QDrag& drag) {
        QDragEnterEvent enter(cursor, Qt::MoveAction, drag.mimeData(), Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &enter);
        QDragMoveEvent move(cursor, Qt::MoveAction, drag.mimeData(), Qt::LeftButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &move);
        Grab(&window, output.filePath(QStringLiteral("drag-in-progress.png")));
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(view->viewport(), &leave);
        return Qt::IgnoreAction;
    });
    view->startRowDrag(1);
    view->setDragRunner(nullptr);
}

// The context menu of a row.
void ShootContextMenu(MainWindow& window, const QDir& output) {
    FileListView* view = window.listView();
    const QPoint at = view->visualRect(view->model()->index(3, 0)).center() + QPoint(-40, 0);
    QTimer::singleShot(0, [&] {
        QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            return;
        }
        GrabArea(window.frameGeometry().united(menu->frameGeometry()).adjusted(-24, -24, 24, 24),
                 output.filePath(QStringLiteral("context-menu.png")));
        menu->close();
    });
    QMouseEvent press(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &press);
}

// Holiday-like photos: a sky, a sea and a sun in changing colours.
QStringList WritePhotos(const QString& folder) {
    const char* names[] = {"beach-morning.jpg", "beach-noon.jpg", "harbour.jpg",
                           "lighthouse.jpg",    "old-town.jpg",   "sunset.jpg",
                           "market.png",        "boat-trip.png",  "cliffs.jpg"};
    QStringList paths;
    int index = 0;
    for (const char* name : names) {
        QImage image(1600 + 40 * index, 1200, QImage::Format_RGB888);
        QPainter painter(&image);
        painter.fillRect(0, 0, image.width(), 700, QColor::fromHsv(200 + 3 * index, 120, 240));
        painter.fillRect(0, 700, image.width(), 500, QColor::fromHsv(190, 200, 160 - 8 * index));
        painter.setBrush(QColor::fromHsv(40 + 2 * index, 200, 255));
        painter.drawEllipse(200 + 120 * index, 150, 220, 220);
        painter.end();
        const QString path = QDir(folder).filePath(QString::fromLatin1(name));
        image.save(path, nullptr, 92);
        paths << path;
        ++index;
    }
    return paths;
}

// Settings that fill every tab with something to see.
Settings ScreenshotSettings() {
    Settings settings;
    settings.Confirmations = 0;
    settings.ShowOptions = 0;
    settings.OpenDir = 0;
    settings.PaperFormat = 1;
    settings.DisplayHeader = 1;
    settings.ImageScaling = 50;
    settings.ResizeOnlyIfWider = 1200;
    settings.EnlargeToFit = 1;
    settings.DocAuthor = QStringLiteral("Ann Example");
    settings.DocTitle = QStringLiteral("Summer in Crete 2024");
    return settings;
}

// One picture of the options window per tab asked for, named "options-" with
// the tab's name and `suffix`.
void GrabOptions(QWidget* mainWindow, const QString& outputFolder, const QString& suffix,
                 const QList<int>& tabs) {
    const char* names[] = {"pdf-creation", "text", "thumbnail", "general"};
    SettingsPanel panel(mainWindow, ScreenshotSettings(), false);
    panel.show();
    for (int tab : tabs) {
        panel.tabs()->setCurrentIndex(tab);
        Grab(&panel, QDir(outputFolder)
                         .filePath(QStringLiteral("options-") + QString::fromLatin1(names[tab]) +
                                   suffix + QStringLiteral(".png")));
    }
}

// A menu of the menu bar opened over the main window.
void GrabMenu(MainWindow& window, const QString& menuName, const QString& path) {
    auto* menu = window.findChild<QMenu*>(menuName);
    window.activateWindow();
    Settle(300);
    window.menuBar()->setActiveAction(menu->menuAction());
    Settle();
    // The menu may reach below the window: the shot takes in both.
    const QRect area = window.frameGeometry().united(menu->geometry()).adjusted(-24, -24, 24, 24);
    QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .save(path);
    menu->hide();
    Settle(200);
}

// A row turned right from the Edit menu, still the current row, with the
// thumbnail docked beside the list showing it turned.
void ShootThumbnailTurned(MainWindow& window, Settings& settings, const QDir& output) {
    settings.ThumbLocked = 1;
    settings.ThumbSide = 2;
    window.move(20, 60);
    window.resize(600, 400);
    Settle();
    window.listView()->setCurrentRow(3);
    window.findChild<QAction*>(QStringLiteral("actionTurnRight"))->trigger();
    SetShowThumbnail(window, true);
    Settle();
    GrabArea(WithThumbnail(window), output.filePath(QStringLiteral("thumbnail-turned.png")));
    SetShowThumbnail(window, false);
}

// The Edit menu after that turn, its first item naming it.
void ShootEditMenu(MainWindow& window, const QDir& output) {
    window.move(120, 80);
    window.resize(720, 460);
    GrabMenu(window, QStringLiteral("editMenu"), output.filePath(QStringLiteral("edit-menu.png")));
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("duzere"));
    const QString outputFolder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QTemporaryDir temp;
    SetSettingsFilePath(temp.filePath(QStringLiteral("duzere.ini")));
    if (argc > 2 && QByteArray(argv[2]) == "scaled") {
        QList<int> tabs;
        for (int arg = 3; arg < argc; ++arg) {
            tabs << QByteArray(argv[arg]).toInt();
        }
        GrabOptions(nullptr, outputFolder, QStringLiteral("-scaled"),
                    tabs.isEmpty() ? QList<int>{SettingsPanel::PdfCreationTab} : tabs);
        return 0;
    }

    Settings settings;
    settings.Confirmations = 0;
    settings.ShowOptions = 0;
    settings.OpenDir = 0;
    settings.PaperFormat = 1;
    settings.DisplayHeader = 1;
    MainWindow window(settings);
    window.move(120, 80);
    window.resize(720, 460);
    window.show();
    Settle();
    Grab(&window, QDir(outputFolder).filePath(QStringLiteral("main-window-empty.png")));
    const QString photos = temp.filePath(QStringLiteral("Holiday"));
    QDir().mkpath(photos);
    WritePhotos(photos);
    window.addDroppedPaths({photos});
    Grab(&window, QDir(outputFolder).filePath(QStringLiteral("main-window.png")));
    GrabMenu(window, QStringLiteral("filesMenu"),
             QDir(outputFolder).filePath(QStringLiteral("files-menu.png")));

    // The progress window: grab it while the build runs.
    bool grabbed = false;
    QTimer grabber;
    QObject::connect(&grabber, &QTimer::timeout, [&] {
        auto* progress = window.findChild<BuildProgressWindow*>();
        if (!grabbed && progress && progress->isVisible()) {
            grabbed = true;
            Grab(progress, QDir(outputFolder).filePath(QStringLiteral("progress-window.png")));
        }
    });
    grabber.start(10);
    window.setFileNamePrompt(
        [&](const QString&, bool&) { return temp.filePath(QStringLiteral("Holiday.pdf")); });
    window.setUrlOpener([](const QUrl&) {});
    window.buildCommand();
    grabber.stop();

    const QDir output(outputFolder);
    ShootThumbnailDocked(window, settings, output);
    ShootThumbnailFree(window, settings, output);
    ShootDragInProgress(window, output);
    ShootContextMenu(window, output);
    ShootThumbnailTurned(window, settings, output);
    ShootEditMenu(window, output);

    AboutWindow about(&window);
    about.show();
    about.move(window.frameGeometry().center() - about.rect().center());
    Grab(&about, QDir(outputFolder).filePath(QStringLiteral("about-window.png")));
    about.close();

    GrabOptions(&window, outputFolder, QString(),
                {SettingsPanel::PdfCreationTab, SettingsPanel::TextTab, SettingsPanel::ThumbnailTab,
                 SettingsPanel::GeneralTab});
    return grabbed ? 0 : 1;
}
