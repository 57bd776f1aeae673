#pragma once

#include "settings/Settings.h"
#include "settings/ui/SettingsBindings.h"

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QVBoxLayout;

// Opens the help page of a topic ("Tab1.html"); the options window leaves
// finding and showing the pages to its caller.
using HelpOpener = std::function<void(const QString& topic)>;

// The entry of the paper format list for PaperFormat 1 to 5, such as
// "A4 (210 x 297 mm)" or "US Letter (8.5\" x 11.0\")"; empty for other values.
QString PaperFormatText(int64_t paperFormat);
// "Low ( 4 )", "Medium ( 5 )", "High ( 10 )".
QString QualityLabelText(int64_t quality);
// "Original size" at 100, else the percentage, as in "75 %".
QString ScalingLabelText(int64_t scaling);
// The text of the header check box, with the note that Paperless pages get no
// header.
QString HeaderCheckText(bool paperless);

// The options window: four tabs of controls loaded from `Settings` when it
// opens. Nothing reaches `Settings` before ApplyOptions. A new setting needs a
// control in its tab, put in the keyboard order with `add` and tied to its field
// with `m_bindings.bind`; a check box of the General tab is one row of its table.
// Each tab is built in a file named after it (PdfCreationTab.cpp, TextTab.cpp,
// ThumbnailTab.cpp, GeneralTab.cpp).
class SettingsPanel : public QDialog {
    Q_OBJECT

  public:
    enum Tab { PdfCreationTab, TextTab, ThumbnailTab, GeneralTab, TabCount };

    // listHasRows locks the options that shape the rows a list already has
    // (the preview size and the probing of files).
    SettingsPanel(QWidget* mainWindow, const Settings& settings, bool listHasRows);

    void setHelpOpener(HelpOpener openHelp) { m_openHelp = std::move(openHelp); }
    // Copies every control into `settings`; without probing there are no
    // previews, so the thumbnail is turned off as well.
    void ApplyOptions(Settings& settings) const;

    QTabWidget* tabs() const { return m_tabs; }
    QPushButton* okButton() const { return m_okButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    // The help topic of a tab, "Tab1.html" to "Tab4.html".
    static QString HelpTopic(int tab);

    // At least the window's first size, more when its contents need it.
    QSize sizeHint() const override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QWidget* createPdfCreationTab();
    QWidget* createTextTab();
    QWidget* createThumbnailTab();
    QWidget* createGeneralTab();
    void createButtons(QVBoxLayout* layout);
    // Keyboard focus follows the tabs as they read, then Cancel and OK.
    void setTabOrder();

    void UpdateQualityLabel(int quality);
    void UpdateScalingLabel(int scaling);
    // Applies every enabling rule to the controls' present state.
    void updateEnabling();
    bool paperlessChosen() const;
    void tabChanged(int tab);
    void openHelp();

    // Names a control and puts it next in the keyboard order.
    template <typename Control> Control* add(Control* control, const char* objectName) {
        control->setObjectName(QString::fromLatin1(objectName));
        m_focusOrder.push_back(control);
        return control;
    }

    bool m_listHasRows;
    SettingsBindings m_bindings;
    HelpOpener m_openHelp;
    std::vector<QWidget*> m_focusOrder;

    QTabWidget* m_tabs = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;

    QCheckBox* m_jpgCompression = nullptr;
    QLabel* m_qualityCaption = nullptr;
    QSlider* m_quality = nullptr;
    QLabel* m_qualityLabel = nullptr;
    QSlider* m_scaling = nullptr;
    QLabel* m_scalingLabel = nullptr;
    QLineEdit* m_resizeOnlyIfWider = nullptr;
    QLabel* m_orientationCaption = nullptr;
    QRadioButton* m_portrait = nullptr;
    QRadioButton* m_landscape = nullptr;
    QComboBox* m_paperFormat = nullptr;
    QCheckBox* m_enlargeToFit = nullptr;
    QCheckBox* m_keepAspect = nullptr;
    QLabel* m_pageMarginCaption = nullptr;
    QSpinBox* m_pageMargin = nullptr;

    QCheckBox* m_displayHeader = nullptr;
    std::vector<QComboBox*> m_headerLists;

    QCheckBox* m_thumbLocked = nullptr;
    std::vector<QRadioButton*> m_thumbSides;

    QCheckBox* m_rememberLastDirectory = nullptr;
    QCheckBox* m_saveSameDirAsFiles = nullptr;
    QCheckBox* m_firstGeneralCheck = nullptr;
};

// Shows the options window modal over the main window, centred on it. 1 when
// the user pressed OK and `settings` took the controls' values; 0 for Cancel,
// Esc or the close box, with `settings` unchanged. F1 opens the page of the
// visible tab through openHelp.
int ShowSettingsPanel(QWidget* mainWindow, Settings& settings, bool listHasRows,
                      HelpOpener openHelp = {});
