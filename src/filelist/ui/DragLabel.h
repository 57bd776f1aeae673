#pragma once

#include <QWidget>

// The small rounded label with the file name that follows the cursor while a
// row of the list is dragged.
class DragLabel : public QWidget {
    Q_OBJECT

  public:
    explicit DragLabel(QWidget* owner);

    void setText(const QString& text);
    QString text() const { return m_text; }
    // Shows the label with its top-left corner at `globalPosition`.
    void showAt(const QPoint& globalPosition);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString m_text;
};
