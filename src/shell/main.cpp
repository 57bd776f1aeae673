#include "platform/LibraryOutput.h"
#include "platform/Memory.h"
#include "platform/OpenFiles.h"
#include "shell/ProgramStart.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[]) {
    platform::KeepLargeBlocksOutOfTheHeap();
    platform::RaiseOpenFileLimit();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("duzere"));
    QApplication::setApplicationDisplayName(QString());
    QApplication::setDesktopFileName(QStringLiteral("duzere"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/duzere/icons/duzere-256.png")));

    // libpng's errors, printed to stderr by the library itself, become
    // messages, so that the build log holds those about its pages.
    const platform::LibraryOutputToMessages libraryOutput;
    int exitCode = 0;
    const std::unique_ptr<ProgramSession> session =
        StartProgram(QApplication::arguments().mid(1), QString(), exitCode, stdout,
                     libraryOutput.originalStream());
    if (!session) {
        return exitCode;
    }
    // Quitting closes the window after it has saved the settings.
    QApplication::setQuitOnLastWindowClosed(true);
    app.exec();
    // Every way out of the program ends with code 0.
    return 0;
}
