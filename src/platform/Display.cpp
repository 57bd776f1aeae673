/*
 * Asks Qt for the primary screen's size, after checking that the running application is a GUI one
 * with a screen.
 */
#include "platform/Display.h"

#include <QGuiApplication>
#include <QScreen>

namespace platform {

QSize PrimaryDisplaySize() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return {0, 0};
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return {0, 0};
    }
    return screen->size();
}

} // namespace platform
