#include "cli/CliRun.h"
#include "cli/TerminalUi.h"
#include "platform/Memory.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    platform::KeepLargeBlocksOutOfTheHeap();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("duzere"));

    TerminalUi::InstallStopSignalHandlers();

    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return CliMain(arguments, stdout, stderr);
}
