#pragma once

#include "Version.h"

#include <QString>

// The program's name, version and build number: the title of the main window
// and of every message box.
inline QString ProgramTitle() {
    return QStringLiteral("duzere " DUZERE_VERSION);
}
