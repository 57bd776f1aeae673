#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>

class QLabel;
class QPushButton;

// The about window: the product banner, the line on the program's licence,
// the free physical memory at the moment it opened, and "Great !" to close it.
// Only the close box sits in its caption.
class AboutWindow : public QDialog {
    Q_OBJECT

  public:
    explicit AboutWindow(QWidget* mainWindow);

    QLabel* banner() const { return m_banner; }
    QLabel* freeMemory() const { return m_freeMemory; }
    QPushButton* okButton() const { return m_okButton; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QLabel* m_banner = nullptr;
    QLabel* m_freeMemory = nullptr;
    QPushButton* m_okButton = nullptr;
};

// Shows the about window modal over the main window, centred on it, and returns
// when it has been closed.
void ShowAbout(QWidget* mainWindow);

// "Free memory: " with the kibibytes of `availableBytes`, grouped, and " KB";
// an unknown amount (0 or less) reads as 0.
QString FreeMemoryText(int64_t availableBytes);

// The line on the distribution terms; the full text is the LICENSE file that
// comes with the program.
inline constexpr const char* kLicenceNote = "Free software: GPL 3 or later, see LICENSE";

// The resource path of the banner, compiled into the program.
inline constexpr const char* kBannerResource = ":/duzere/banner.png";
