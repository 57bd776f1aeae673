/*
 * Returns the first installed family of a short list, tried in order, or else the application's
 * font with only its size changed.
 */
#include "windowing/FriendlyFont.h"

#include <QApplication>
#include <QFontDatabase>

QFont FriendlyFont(int pointSize) {
    for (const char* family : {"Comic Sans MS", "Comic Neue"}) {
        if (QFontDatabase::hasFamily(QString::fromLatin1(family))) {
            return QFont(QString::fromLatin1(family), pointSize);
        }
    }
    QFont font = QApplication::font();
    font.setPointSize(pointSize);
    return font;
}
