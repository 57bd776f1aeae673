#include "settings/ui/SettingsPanel.h"

#include <QCheckBox>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// The check boxes of the General tab, in the order they are shown.
struct GeneralOption {
    const char* objectName;
    const char* text;
    int64_t Settings::*field;
    // Changing it would leave the rows already listed behind.
    bool lockedWhileListHasRows;
};

constexpr GeneralOption kGeneralOptions[] = {
    {"clearBeforeDropCheck", " Clear the file list before a drop", &Settings::ClearBeforeDrop,
     false},
    {"sortAfterDropCheck", " Sort the file list after each drop", &Settings::SortAfterDrop, false},
    {"showFullPathCheck", " Show the full path of the files in the list view",
     &Settings::ShowFullPath, false},
    {"sortIncludingPathCheck", " Include the path of the files in the sort",
     &Settings::SortIncludingPath, false},
    {"naturalSortCheck", " Sort numbers in file names by their value (2 before 10)",
     &Settings::NaturalSort, false},
    {"showSizeCondensedCheck", " Display the size of the files in condensed format",
     &Settings::ShowSizeCondensed, false},
    {"showOptionsCheck", " Always offer the PDF options window before saving",
     &Settings::ShowOptions, false},
    {"openDirCheck", " Open the destination directory in the file manager after creation",
     &Settings::OpenDir, false},
    {"openPdfCheck", " Open the created PDF with the default viewer", &Settings::OpenPdf, false},
    {"rememberLastDirectoryCheck", " Remember the directory used to save the last PDF",
     &Settings::RememberLastDirectory, false},
    {"saveSameDirAsFilesCheck", " Save the PDF to the same directory of the image files",
     &Settings::SaveSameDirAsFiles, false},
    {"confirmationsCheck", " Always ask for confirmations", &Settings::Confirmations, false},
    {"preprocessingCheck", " Enable image preprocessing", &Settings::Preprocessing, true},
    {"docTitleFromFileNameCheck", " Set document title from filename",
     &Settings::DocTitleFromFileName, false},
    {"deleteLogIfSuccessfulCheck", " Delete the log if the PDF has been built without errors",
     &Settings::DeleteLogIfSuccessful, false},
    {"enableSubFoldersCheck", " Enable subfolders recursion", &Settings::EnableSubFolders, false},
    {"jpgNoRecompressionCheck", " Store JPG files without reprocessing them",
     &Settings::JpgNoRecompression, false},
    {"memoryLoadCheck", " Enable high memory load warning", &Settings::MemoryLoad, false},
};

// A list of options that scrolls up and down and never cuts its lines on the
// right: it is at least as wide as its widest line and the scroll bar.
class VerticalScrollArea : public QScrollArea {
  public:
    VerticalScrollArea() {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        // The other tabs set the height of the window; this one scrolls.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
        // The options take the focus, and it scrolls to them.
        setFocusPolicy(Qt::NoFocus);
    }

    QSize minimumSizeHint() const override {
        QSize size = QScrollArea::minimumSizeHint();
        if (widget()) {
            size.setWidth(widget()->minimumSizeHint().width() +
                          verticalScrollBar()->sizeHint().width() + 2 * frameWidth());
        }
        return size;
    }

    QSize sizeHint() const override {
        return QScrollArea::sizeHint().expandedTo(minimumSizeHint());
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Longer lines make the area wider.
        if (watched == widget() && event->type() == QEvent::LayoutRequest) {
            updateGeometry();
        }
        return QScrollArea::eventFilter(watched, event);
    }
};

} // namespace

QWidget* SettingsPanel::createGeneralTab() {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("generalOptions"));
    auto* contentLayout = new QVBoxLayout(content);
    for (const GeneralOption& option : kGeneralOptions) {
        QCheckBox* check = add(new QCheckBox(QString::fromLatin1(option.text)), option.objectName);
        m_bindings.bind(check, option.field);
        if (option.lockedWhileListHasRows) {
            check->setEnabled(!m_listHasRows);
        }
        if (option.field == &Settings::RememberLastDirectory) {
            m_rememberLastDirectory = check;
        } else if (option.field == &Settings::SaveSameDirAsFiles) {
            m_saveSameDirAsFiles = check;
        }
        if (!m_firstGeneralCheck) {
            m_firstGeneralCheck = check;
        }
        contentLayout->addWidget(check);
    }
    contentLayout->addStretch(1);

    auto* area = new VerticalScrollArea;
    area->setObjectName(QStringLiteral("generalScrollArea"));
    area->setWidget(content);
    // The tab shows the page of the tab panel beneath it.
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    // One step of the scroll bar is one check box.
    area->verticalScrollBar()->setSingleStep(m_firstGeneralCheck->sizeHint().height() +
                                             contentLayout->spacing());

    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(area);
    return page;
}
