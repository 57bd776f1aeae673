#pragma once

#include <QString>

// The program's name, version and build number: the title of the main window
// and of every message box.
inline QString ProgramTitle() {
    return QStringLiteral("duzere 1.0.46");
}
