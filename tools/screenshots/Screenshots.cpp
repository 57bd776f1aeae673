// Takes the screenshots of the README: the main window with a list, its Files
// menu, the build progress window during a build, and the about window. Run it on an X server
// with a window manager (scripts/take-screenshots.sh does that under Xvfb).

#include "buildjob/ui/BuildProgressWindow.h"
#include "settings/SettingsFile.h"
#include "shell/AboutWindow.h"
#include "shell/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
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

// The Files menu opened over the main window, with the commands that add files.
void GrabFilesMenu(MainWindow& window, const QString& path) {
    auto* files = window.findChild<QMenu*>(QStringLiteral("filesMenu"));
    window.activateWindow();
    Settle(300);
    window.menuBar()->setActiveAction(files->menuAction());
    Settle();
    // The menu may reach below the window: the shot takes in both.
    const QRect area = window.frameGeometry().united(files->geometry()).adjusted(-24, -24, 24, 24);
    QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .save(path);
    files->hide();
    Settle(200);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("duzere"));
    const QString outputFolder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QTemporaryDir temp;
    SetSettingsFilePath(temp.filePath(QStringLiteral("duzere.ini")));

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
    GrabFilesMenu(window, QDir(outputFolder).filePath(QStringLiteral("files-menu.png")));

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

    AboutWindow about(&window);
    about.show();
    about.move(window.frameGeometry().center() - about.rect().center());
    Grab(&about, QDir(outputFolder).filePath(QStringLiteral("about-window.png")));
    return grabbed ? 0 : 1;
}
