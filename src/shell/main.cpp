#include "platform/Display.h"
#include "platform/ProgramTitle.h"
#include "settings/SettingsFile.h"
#include "shell/MainWindow.h"
#include "shell/SingleInstance.h"
#include "shell/StartupChecks.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("duzere"));
    QApplication::setApplicationDisplayName(QString());
    QApplication::setDesktopFileName(QStringLiteral("duzere"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/duzere/icons/duzere-256.png")));

    if (!StartupChecks()) {
        return 0;
    }
    // A second start hands over to the running instance without touching the
    // settings.
    SingleInstance instance(ProgramTitle(), SingleInstanceFolder());
    if (!instance.ensureSingleInstance()) {
        return 0;
    }

    Settings settings = LoadSettings(platform::PrimaryDisplaySize());
    MainWindow window(settings);
    QObject::connect(&instance, &SingleInstance::activationRequested, &window,
                     &MainWindow::bringToFront);
    window.show();
    // Quitting closes the window after it has saved the settings.
    QApplication::setQuitOnLastWindowClosed(true);
    app.exec();
    // Every way out of the program ends with code 0.
    return 0;
}
