#pragma once

#include <QFont>

// The rounded, informal face of the list hint and the about window. Where it
// is not installed, the desktop's own sans-serif face stands in: the system's
// substitute for it is often a script face that is hard to read.
QFont FriendlyFont(int pointSize);
