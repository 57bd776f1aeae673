/*
 * Builds the options page for the thumbnail window: which side it sits on, how large it is and its
 * background. Controls pass through add() with an object name, and the check box and each button
 * group are then bound through m_bindings to one field of Settings. No signal is connected here,
 * so the values travel through those bindings. The finished page is returned without a parent.
 */
#include "settings/ui/SettingsPanel.h"

#include "settings/ui/OptionControls.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace settingsui;

QWidget* SettingsPanel::createThumbnailTab() {
    auto* position = new QGroupBox(QStringLiteral(" Thumbnail Position "));
    position->setObjectName(QStringLiteral("thumbnailPositionFrame"));
    m_thumbLocked =
        add(new QCheckBox(QStringLiteral(" The thumbnail will be locked to the main window")),
            "thumbLockedCheck");
    m_bindings.bind(m_thumbLocked, &Settings::ThumbLocked);
    // A button group is no widget and does not own its buttons. The panel as parent keeps it alive
    // after this method returns, while the buttons belong to the page.
    auto* sides = new QButtonGroup(this);
    auto* sidesLayout = new QVBoxLayout;
    sidesLayout->setContentsMargins(kOptionIndent, 0, 0, 0);
    const char* sideTexts[] = {"to its LEFT side", "to its RIGHT side"};
    const char* sideNames[] = {"thumbLeftOption", "thumbRightOption"};
    // Ids count from 1 and the text tables from 0: id 1 takes sideTexts[0], "to its LEFT side",
    // and id 2 takes sideTexts[1].
    for (int side = 1; side <= 2; ++side) {
        auto* option =
            add(new QRadioButton(QString::fromLatin1(sideTexts[side - 1])), sideNames[side - 1]);
        sides->addButton(option, side);
        sidesLayout->addWidget(option);
        m_thumbSides.push_back(option);
    }
    m_bindings.bind(sides, &Settings::ThumbSide);
    auto* positionLayout = new QVBoxLayout(position);
    positionLayout->addWidget(m_thumbLocked);
    positionLayout->addLayout(sidesLayout);

    auto* size = new QGroupBox(QStringLiteral(" Thumbnail Size "));
    size->setObjectName(QStringLiteral("thumbnailSizeFrame"));
    auto* sizes = new QButtonGroup(this);
    auto* sizeLayout = new QVBoxLayout(size);
    const char* sizeTexts[] = {"250 x 250  pixels", "300 x 300  pixels", "400 x 400  pixels"};
    const char* sizeNames[] = {"thumbSize250Option", "thumbSize300Option", "thumbSize400Option"};
    // The order of the tables fixes the ids, so entry 2 is "300 x 300  pixels". Reordering the
    // texts would change what a given id means.
    for (int entry = 1; entry <= 3; ++entry) {
        auto* option =
            add(new QRadioButton(QString::fromLatin1(sizeTexts[entry - 1])), sizeNames[entry - 1]);
        // The previews of the listed files were made at the present size.
        option->setEnabled(!m_listHasRows);
        sizes->addButton(option, entry);
        sizeLayout->addWidget(option);
    }
    sizeLayout->addStretch(1);
    m_bindings.bind(sizes, &Settings::ThumbSize);

    auto* background = new QGroupBox(QStringLiteral(" Thumbnail Background "));
    background->setObjectName(QStringLiteral("thumbnailBackgroundFrame"));
    auto* colours = new QButtonGroup(this);
    auto* backgroundLayout = new QVBoxLayout(background);
    const char* colourTexts[] = {"Black", "White"};
    const char* colourNames[] = {"thumbBlackOption", "thumbWhiteOption"};
    for (int entry = 1; entry <= 2; ++entry) {
        auto* option = add(new QRadioButton(QString::fromLatin1(colourTexts[entry - 1])),
                           colourNames[entry - 1]);
        colours->addButton(option, entry);
        backgroundLayout->addWidget(option);
    }
    backgroundLayout->addStretch(1);
    m_bindings.bind(colours, &Settings::ThumbColor);

    auto* lower = new QHBoxLayout;
    // The numbers are stretch factors, not pixels: spare width is shared at about 240 to 215, so
    // the size box comes out slightly wider.
    lower->addWidget(size, 240);
    lower->addWidget(background, 215);
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(position);
    pageLayout->addLayout(lower);
    pageLayout->addStretch(1);
    return page;
}
