#pragma once

#include "settings/Settings.h"

class QWidget;

// The options window: edits `settings` and returns 1 for OK, 0 for Cancel or
// the close box. listHasRows locks the options that would change the rows of
// a list that already has them.
int ShowSettingsPanel(QWidget* mainWindow, Settings& settings, bool listHasRows);
