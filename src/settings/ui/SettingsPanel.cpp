#include "settings/ui/SettingsPanel.h"

#include "settings/ui/OptionControls.h"
#include "windowing/WindowPlacement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace settingsui;

namespace {

constexpr int kInitialWidth = 500;
constexpr int kInitialHeight = 340;
constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 30;

} // namespace

SettingsPanel::SettingsPanel(QWidget* mainWindow, const Settings& settings, bool listHasRows)
    : QDialog(mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowCloseButtonHint),
      m_listHasRows(listHasRows) {
    setObjectName(QStringLiteral("settingsPanel"));
    setWindowTitle(QStringLiteral("Options"));

    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("optionsTabs"));
    // The titles keep their padding; the letter after "&" selects the tab
    // with Alt.
    m_tabs->addTab(createPdfCreationTab(), QStringLiteral(" &PDF Creation "));
    m_tabs->addTab(createTextTab(), QStringLiteral("     &Text     "));
    m_tabs->addTab(createThumbnailTab(), QStringLiteral("  T&humbnail  "));
    m_tabs->addTab(createGeneralTab(), QStringLiteral("   &General    "));
    m_tabs->tabBar()->setObjectName(QStringLiteral("optionsTabBar"));
    layout->addWidget(m_tabs, 1);
    createButtons(layout);
    setTabOrder();

    m_bindings.load(settings);
    UpdateQualityLabel(m_quality->value());
    UpdateScalingLabel(m_scaling->value());
    m_displayHeader->setText(HeaderCheckText(paperlessChosen()));
    updateEnabling();

    connect(m_jpgCompression, &QCheckBox::toggled, this, &SettingsPanel::updateEnabling);
    connect(m_quality, &QSlider::valueChanged, this, &SettingsPanel::UpdateQualityLabel);
    connect(m_scaling, &QSlider::valueChanged, this, &SettingsPanel::UpdateScalingLabel);
    connect(m_paperFormat, &QComboBox::currentIndexChanged, this, &SettingsPanel::updateEnabling);
    connect(m_enlargeToFit, &QCheckBox::toggled, this, &SettingsPanel::updateEnabling);
    connect(m_displayHeader, &QCheckBox::toggled, this, &SettingsPanel::updateEnabling);
    connect(m_thumbLocked, &QCheckBox::toggled, this, &SettingsPanel::updateEnabling);
    // The two starting folders of the file name prompt exclude each other.
    connect(m_rememberLastDirectory, &QCheckBox::toggled, this, [this](bool on) {
        if (on) {
            m_saveSameDirAsFiles->setChecked(false);
        }
    });
    connect(m_saveSameDirAsFiles, &QCheckBox::toggled, this, [this](bool on) {
        if (on) {
            m_rememberLastDirectory->setChecked(false);
        }
    });
    connect(m_tabs, &QTabWidget::currentChanged, this, &SettingsPanel::tabChanged);

    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    help->setContext(Qt::WindowShortcut);
    connect(help, &QShortcut::activated, this, &SettingsPanel::openHelp);

    m_jpgCompression->setFocus();
    resize(sizeHint());
}

QSize SettingsPanel::sizeHint() const {
    return QDialog::sizeHint().expandedTo(QSize(kInitialWidth, kInitialHeight));
}

void SettingsPanel::createButtons(QVBoxLayout* layout) {
    m_cancelButton = new QPushButton(QStringLiteral("&Cancel"));
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_okButton = new QPushButton(QStringLiteral("&OK"));
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setDefault(true);
    // Never below what their text needs: a window held to its smallest size
    // (on a small screen, with a large font) would squeeze them first.
    for (QPushButton* button : {m_cancelButton, m_okButton}) {
        // Never smaller than a large font needs, even where the window is
        // held at its least size.
        button->setMinimumSize(
            QSize(kButtonWidth, kButtonHeight).expandedTo(button->minimumSizeHint()));
    }
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addWidget(m_cancelButton);
    row->addStretch(1);
    row->addWidget(m_okButton);
    layout->addLayout(row);
    m_focusOrder.push_back(m_cancelButton);
    m_focusOrder.push_back(m_okButton);
}

void SettingsPanel::setTabOrder() {
    QWidget* previous = m_tabs->tabBar();
    for (QWidget* control : m_focusOrder) {
        QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

QString SettingsPanel::HelpTopic(int tab) {
    return QStringLiteral("Tab%1.html").arg(tab + 1);
}

void SettingsPanel::updateEnabling() {
    const bool jpeg = m_jpgCompression->isChecked();
    for (QWidget* control :
         {static_cast<QWidget*>(m_qualityCaption), static_cast<QWidget*>(m_quality),
          static_cast<QWidget*>(m_qualityLabel)}) {
        control->setEnabled(jpeg);
    }
    const bool paperless = paperlessChosen();
    for (QWidget* control :
         {static_cast<QWidget*>(m_orientationCaption), static_cast<QWidget*>(m_portrait),
          static_cast<QWidget*>(m_landscape), static_cast<QWidget*>(m_enlargeToFit),
          static_cast<QWidget*>(m_pageMarginCaption), static_cast<QWidget*>(m_pageMargin)}) {
        control->setEnabled(!paperless);
    }
    m_keepAspect->setEnabled(!paperless && m_enlargeToFit->isChecked());
    for (QComboBox* list : m_headerLists) {
        list->setEnabled(m_displayHeader->isChecked());
    }
    for (QRadioButton* side : m_thumbSides) {
        side->setEnabled(m_thumbLocked->isChecked());
    }
}

bool SettingsPanel::paperlessChosen() const {
    return m_paperFormat->currentIndex() + 1 == kPaperless;
}

void SettingsPanel::tabChanged(int tab) {
    if (tab == TextTab) {
        m_displayHeader->setText(HeaderCheckText(paperlessChosen()));
    } else if (tab == GeneralTab && !m_tabs->tabBar()->hasFocus()) {
        // Unless the user walks the tabs with the arrow keys, the list of
        // options takes the keys (and the wheel) at once.
        m_firstGeneralCheck->setFocus();
    }
}

void SettingsPanel::openHelp() {
    if (m_openHelp) {
        m_openHelp(HelpTopic(m_tabs->currentIndex()));
    }
}

void SettingsPanel::ApplyOptions(Settings& settings) const {
    m_bindings.store(settings);
    // The thumbnail window shows the previews that probing makes.
    if (settings.Preprocessing == 0) {
        settings.ShowThumbs = 0;
    }
}

void SettingsPanel::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The frame is known only now; centring again keeps the visible window,
    // not just its inner area, in the middle of the main window.
    CenterWindow(this, parentWidget(), false);
}

int ShowSettingsPanel(QWidget* mainWindow, Settings& settings, bool listHasRows,
                      HelpOpener openHelp) {
    SettingsPanel panel(mainWindow, settings, listHasRows);
    panel.setHelpOpener(std::move(openHelp));
    // Placed before it is shown: exec() makes only a hidden dialog modal.
    CenterWindow(&panel, mainWindow, false);
    if (panel.exec() != QDialog::Accepted) {
        return 0;
    }
    panel.ApplyOptions(settings);
    return 1;
}
