/*
 * Builds the page for header, document info and bookmark options. The SettingsPanel constructor
 * calls createTextTab before it loads the settings, so controls are created, put in the keyboard
 * order with `add` and bound here, but get their values later. The header check box and its lists
 * are also kept in members, because updateEnabling switches the lists with the box. Two local
 * tables drive the repeated rows, and their order is also the keyboard order.
 */
#include "settings/ui/SettingsPanel.h"

#include "settings/ui/OptionControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QVBoxLayout>

using namespace settingsui;

namespace {

// A "Save this" box: its text stands to the left of the box, as a caption of
// the field below it.
QCheckBox* SaveThisCheckBox() {
    auto* check = new QCheckBox(QStringLiteral("Save this"));
    check->setLayoutDirection(Qt::RightToLeft);
    return check;
}

} // namespace

// Builds the whole text anew, so a caller can replace the label to add or remove the note as the
// paper format changes.
QString HeaderCheckText(bool paperless) {
    QString text = QStringLiteral(" Show a text header on every page");
    if (paperless) {
        text += QStringLiteral("  ( ignored for \"Paperless\" )");
    }
    return text;
}

QWidget* SettingsPanel::createTextTab() {
    auto* header = new QGroupBox(QStringLiteral(" Page Header / Footer "));
    header->setObjectName(QStringLiteral("pageHeaderFrame"));
    // The paper format is not loaded yet, so the text starts without the note; the constructor
    // sets it again after loading.
    m_displayHeader = add(new QCheckBox(HeaderCheckText(false)), "displayHeaderCheck");
    m_bindings.bind(m_displayHeader, &Settings::DisplayHeader);

    // `column` is the caption's place, and the list goes one column to its right. The entries must
    // follow the key's values from the lowest up, since the binding turns a list index into a
    // value.
    struct HeaderList {
        const char* caption;
        const char* objectName;
        QStringList entries;
        int64_t Settings::*field;
        int row;
        int column;
    };
    // In reading order: the keyboard visits them so.
    const HeaderList lists[] = {
        {"Text Position",
         "headerDisplayWhereList",
         {"Top", "Bottom"},
         &Settings::HeaderDisplayWhere,
         1,
         0},
        {"Contents",
         "headerDisplayWhatList",
         {"Filename", "Path + Filename"},
         &Settings::HeaderDisplayWhat,
         1,
         3},
        {"Text Alignment",
         "headerDisplayAlignList",
         {"Left", "Center", "Right"},
         &Settings::HeaderDisplayAlign,
         2,
         0},
        {"Text Size",
         "headerFontSizeList",
         {"8", "9", "10", "11", "12"},
         &Settings::HeaderFontSize,
         2,
         3},
    };
    auto* headerLayout = new QGridLayout(header);
    headerLayout->addWidget(m_displayHeader, 0, 0, 1, 5);
    // Column 2 is the gap between the two halves: captions stand in 0 and 3, lists in 1 and 4. It
    // takes the spare width and keeps a minimum.
    headerLayout->setColumnStretch(2, 1);
    headerLayout->setColumnMinimumWidth(2, kSectionGap);
    for (const HeaderList& entry : lists) {
        auto* caption = new QLabel(QString::fromLatin1(entry.caption));
        QComboBox* list = add(ListOf(entry.entries), entry.objectName);
        // The entries must already be in the list, because `bind` asserts that their count equals
        // the size of the key's range; three alignments need three values.
        m_bindings.bind(list, entry.field);
        // The captions contain no "&", so the buddy adds no Alt key, but it lets assistive
        // technology name the list.
        caption->setBuddy(list);
        headerLayout->addWidget(caption, entry.row, entry.column);
        headerLayout->addWidget(list, entry.row, entry.column + 1);
        m_headerLists.push_back(list);
    }

    auto* info = new QGroupBox(QStringLiteral(" Document Info "));
    info->setObjectName(QStringLiteral("documentInfoFrame"));
    struct InfoField {
        const char* caption;
        const char* editName;
        const char* saveName;
        QString Settings::*text;
        int64_t Settings::*save;
    };
    const InfoField fields[] = {
        {"Author of the document", "docAuthorEdit", "saveAuthorCheck", &Settings::DocAuthor,
         &Settings::SaveAuthor},
        {"Title of the document", "docTitleEdit", "saveTitleCheck", &Settings::DocTitle,
         &Settings::SaveTitle},
    };
    auto* infoLayout = new QGridLayout(info);
    infoLayout->setColumnStretch(0, 1);
    int row = 0;
    for (const InfoField& field : fields) {
        auto* caption = new QLabel(QString::fromLatin1(field.caption));
        // Added before the edit, so the keyboard reaches the check box first, matching its place
        // above the field.
        QCheckBox* save = add(SaveThisCheckBox(), field.saveName);
        // Two boxes read "Save this": a screen reader tells them apart.
        save->setAccessibleName(QString::fromLatin1(field.caption) + QStringLiteral(": Save this"));
        m_bindings.bind(save, field.save);
        QLineEdit* edit = add(new QLineEdit, field.editName);
        // The text is bound independently of the check box: ApplyOptions copies it into `Settings`
        // whether or not "Save this" is ticked.
        m_bindings.bind(edit, field.text);
        caption->setBuddy(edit);
        // An empty spacer row goes between fields, not before the first. The first field uses rows
        // 0 and 1, the spacer is 2, the second field uses 3 and 4, and `row` ends at 5; the
        // bookmark box then follows a spacer in row 6.
        if (row > 0) {
            infoLayout->setRowMinimumHeight(row++, kSectionGap / 2);
        }
        infoLayout->addWidget(caption, row, 0);
        infoLayout->addWidget(save, row, 1);
        infoLayout->addWidget(edit, row + 1, 0, 1, 2);
        row += 2;
    }
    auto* bookmarks = add(new QCheckBox(QStringLiteral(" Add a bookmark for every page, named "
                                                       "after its file")),
                          "bookmarksCheck");
    m_bindings.bind(bookmarks, &Settings::Bookmarks);
    infoLayout->setRowMinimumHeight(row++, kSectionGap / 2);
    infoLayout->addWidget(bookmarks, row, 0, 1, 2);

    // Created without a parent; addTab in the constructor takes it over, and its layout makes the
    // two group boxes its children.
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(header);
    pageLayout->addWidget(info);
    // Takes up the spare height, so the boxes stay together at the top.
    pageLayout->addStretch(1);
    return page;
}
