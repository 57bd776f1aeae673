#pragma once

#include <QImage>
#include <QWidget>

// What shows through the transparent parts of a preview: what the page will
// show there.
enum class TransparencyBackdrop {
    Black,
    White,
    // Kept transparent: a light checkerboard, as image editors show it.
    Checkerboard,
};

// The small tool window beside the main window that shows the current file's
// preview on a square canvas. It only draws what it is given; ThumbnailDisplay
// decides what, when and where.
class ThumbnailWindow : public QWidget {
    Q_OBJECT

  public:
    // A window of box x box inside, owned by `owner` (it stays above it and
    // has no taskbar entry of its own).
    ThumbnailWindow(QWidget* owner, int box);

    // The side the window and its canvas were made with.
    int box() const { return m_canvas.width(); }
    const QImage& canvas() const { return m_canvas; }
    // Fills the square of side `box` with the background and draws the preview
    // centred on it, over `backdrop` where it is transparent; a null preview
    // leaves the background alone.
    void drawPreview(const QImage& preview, int box, const QColor& background,
                     TransparencyBackdrop backdrop = TransparencyBackdrop::Black);

  signals:
    // The close box was used.
    void closeRequested();
    // The window moved, by the user or the program; its frame is now at
    // `framePosition`.
    void moved(const QPoint& framePosition);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    QImage m_canvas;
};
