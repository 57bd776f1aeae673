#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace platform {

// The text of a Qt message as Qt's own handler prints it by default: the
// category, a colon and the message ("qt.gui.imageio: libpng warning: iCCP:
// known incorrect sRGB profile"), the category left out for the default one.
QString MessageLine(const QMessageLogContext& context, const QString& message);

// Collects what Qt reports above debug level on the calling thread while
// the capture lives: those of its image plugins and of the libraries behind
// them (libpng, libtiff) while a file is decoded. Every message still goes on
// to the handler that was installed before the first capture, so install the
// program's own handler first. Captures do not nest on one thread.
class ThreadMessageCapture {
  public:
    ThreadMessageCapture();
    ~ThreadMessageCapture();
    ThreadMessageCapture(const ThreadMessageCapture&) = delete;
    ThreadMessageCapture& operator=(const ThreadMessageCapture&) = delete;

    // Each distinct text once, in the order first seen.
    QStringList messages() const { return m_messages; }

  private:
    friend void CaptureMessage(QtMsgType, const QMessageLogContext&, const QString&);
    QStringList m_messages;
};

} // namespace platform
