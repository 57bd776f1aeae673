#include "cli/CliRun.h"
#include "cli/TerminalUi.h"
#include "platform/Memory.h"
#include "platform/OpenFiles.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    platform::KeepLargeBlocksOutOfTheHeap();
    platform::RaiseOpenFileLimit();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("duzere"));
    TerminalUi::InstallStopSignalHandlers();

    // Decoded here rather than by Qt, which would put U+FFFD in place of bytes
    // that are not UTF-8 without a word.
    QStringList undecodable;
    const QStringList arguments = DecodeArguments(argc, argv, undecodable);
    return CliMain(arguments, stdout, stderr, undecodable);
}
