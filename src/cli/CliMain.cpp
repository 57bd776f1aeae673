#include "cli/CliRun.h"
#include "cli/TerminalUi.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>

namespace {

void OnInterrupt(int) {
    TerminalUi::RequestCancel();
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("duzere"));

    // The first interrupt cancels between pages; a second one ends the
    // program at once.
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);

    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return CliMain(arguments, stdout, stderr);
}
