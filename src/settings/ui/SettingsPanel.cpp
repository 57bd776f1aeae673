#include "settings/ui/SettingsPanel.h"

// The four-tab options window is not written yet; until then every caller
// goes on as after OK, with the settings as they are.
int ShowSettingsPanel(QWidget* /*mainWindow*/, Settings& /*settings*/, bool /*listHasRows*/) {
    return 1;
}
