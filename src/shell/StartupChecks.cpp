#include "shell/StartupChecks.h"

#include "imaging/ImagingAvailable.h"
#include "platform/ProgramTitle.h"

#include <QMessageBox>

bool StartupChecks() {
    if (imaging::ImagingAvailable()) {
        return true;
    }
    // No main window exists yet: the box has no owner.
    QMessageBox::critical(nullptr, ProgramTitle(), QStringLiteral("GDI+ initialization error."));
    return false;
}
