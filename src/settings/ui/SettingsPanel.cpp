#include "settings/ui/SettingsPanel.h"

#include "windowing/WindowPlacement.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSlider>
#include <QStringList>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr int kInitialWidth = 500;
constexpr int kInitialHeight = 340;
constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 30;
constexpr int64_t kPaperless = 5;
constexpr int kOriginalSize = 100;
// Room between the groups of controls inside a frame.
constexpr int kSectionGap = 12;
constexpr int kOptionIndent = 20;

struct PaperSize {
    const char* name;
    // Width and height in points, as the page sizes are written.
    const char* points;
    bool metric;
};

constexpr PaperSize kPaperSizes[] = {
    {"A4", "595.28,841.89", true},
    {"A3", "841.89,1190.55", true},
    {"US Letter", "612.00,792.00", false},
    {"US Legal", "612.00,1008.00", false},
};
constexpr double kPointsPerMillimetre = 2.8346457;
constexpr double kPointsPerInch = 72.0;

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
    {"showSizeCondensedCheck", " Display the size of the files in condensed format",
     &Settings::ShowSizeCondensed, false},
    {"showOptionsCheck", " Always offer the PDF options window before saving",
     &Settings::ShowOptions, false},
    {"openDirCheck", " Open the destination directory in Explorer after creation",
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

QLabel* CentredLabel(const QString& text, const char* objectName = nullptr) {
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    if (objectName) {
        label->setObjectName(QString::fromLatin1(objectName));
    }
    return label;
}

QComboBox* ListOf(const QStringList& entries) {
    auto* list = new QComboBox;
    list->addItems(entries);
    return list;
}

// A "Save this" box: its text stands to the left of the box, as a caption of
// the field below it.
QCheckBox* SaveThisCheckBox() {
    auto* check = new QCheckBox(QStringLiteral("Save this"));
    check->setLayoutDirection(Qt::RightToLeft);
    return check;
}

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

QString PaperFormatText(int64_t paperFormat) {
    if (paperFormat == kPaperless) {
        return QStringLiteral("Paperless");
    }
    if (paperFormat < 1 || paperFormat > static_cast<int64_t>(std::size(kPaperSizes))) {
        return {};
    }
    const PaperSize& paper = kPaperSizes[paperFormat - 1];
    const QStringList sides = QString::fromLatin1(paper.points).split(QLatin1Char(','));
    const double width = sides[0].toDouble();
    const double height = sides[1].toDouble();
    const QString name = QString::fromLatin1(paper.name);
    if (paper.metric) {
        return name + QStringLiteral(" (") + QString::number(qRound(width / kPointsPerMillimetre)) +
               QStringLiteral(" x ") + QString::number(qRound(height / kPointsPerMillimetre)) +
               QStringLiteral(" mm)");
    }
    return name + QStringLiteral(" (") + QString::number(width / kPointsPerInch, 'f', 1) +
           QStringLiteral("\" x ") + QString::number(height / kPointsPerInch, 'f', 1) +
           QStringLiteral("\")");
}

QString QualityLabelText(int64_t quality) {
    const QString level = quality <= 4   ? QStringLiteral("Low")
                          : quality <= 7 ? QStringLiteral("Medium")
                                         : QStringLiteral("High");
    return level + QStringLiteral(" ( ") + QString::number(quality) + QStringLiteral(" )");
}

QString ScalingLabelText(int64_t scaling) {
    return scaling == kOriginalSize ? QStringLiteral("Original size")
                                    : QString::number(scaling) + QStringLiteral(" %");
}

QString HeaderCheckText(bool paperless) {
    QString text = QStringLiteral(" Show a text header on every page");
    if (paperless) {
        text += QStringLiteral("  ( ignored for \"Paperless\" )");
    }
    return text;
}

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

QWidget* SettingsPanel::createPdfCreationTab() {
    auto* processing = new QGroupBox(QStringLiteral(" Image Processing "));
    processing->setObjectName(QStringLiteral("imageProcessingFrame"));
    m_jpgCompression =
        add(new QCheckBox(QStringLiteral(" Use JPG compression")), "jpgCompressionCheck");
    m_bindings.bind(m_jpgCompression, &Settings::JpgCompression);
    m_qualityCaption = CentredLabel(QStringLiteral("JPG image quality"), "qualityCaption");
    m_quality = add(new QSlider(Qt::Horizontal), "jpgQualitySlider");
    m_quality->setTickPosition(QSlider::TicksBelow);
    m_quality->setTickInterval(1);
    m_quality->setPageStep(1);
    m_bindings.bind(m_quality, &Settings::JpgQuality);
    m_qualityLabel = CentredLabel(QString(), "qualityLabel");
    auto* scalingCaption = CentredLabel(QStringLiteral("Image resize"), "scalingCaption");
    m_scaling = add(new QSlider(Qt::Horizontal), "imageScalingSlider");
    m_scaling->setPageStep(10);
    m_bindings.bind(m_scaling, &Settings::ImageScaling);
    m_scalingLabel = CentredLabel(QString(), "scalingLabel");

    auto* resizeCaption = new QLabel(QStringLiteral("Resize if larger than "));
    resizeCaption->setObjectName(QStringLiteral("resizeCaption"));
    m_resizeOnlyIfWider = add(new QLineEdit, "resizeOnlyIfWiderEdit");
    m_resizeOnlyIfWider->setAlignment(Qt::AlignCenter);
    m_bindings.bindDigits(m_resizeOnlyIfWider, &Settings::ResizeOnlyIfWider);
    // As wide as its longest number and a little more.
    const int frame = m_resizeOnlyIfWider->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    m_resizeOnlyIfWider->setFixedWidth(
        m_resizeOnlyIfWider->fontMetrics().horizontalAdvance(
            QString(m_resizeOnlyIfWider->maxLength() + 1, QLatin1Char('0'))) +
        2 * frame + 8);
    resizeCaption->setBuddy(m_resizeOnlyIfWider);
    auto* resizeRow = new QHBoxLayout;
    resizeRow->addStretch(1);
    resizeRow->addWidget(resizeCaption);
    resizeRow->addWidget(m_resizeOnlyIfWider);
    resizeRow->addStretch(1);

    auto* processingLayout = new QVBoxLayout(processing);
    processingLayout->addWidget(m_jpgCompression);
    processingLayout->addSpacing(kSectionGap);
    processingLayout->addWidget(m_qualityCaption);
    processingLayout->addWidget(m_quality);
    processingLayout->addWidget(m_qualityLabel);
    processingLayout->addSpacing(kSectionGap);
    processingLayout->addWidget(scalingCaption);
    processingLayout->addWidget(m_scaling);
    processingLayout->addWidget(m_scalingLabel);
    processingLayout->addStretch(1);
    processingLayout->addLayout(resizeRow);

    auto* output = new QGroupBox(QStringLiteral(" Page Output "));
    output->setObjectName(QStringLiteral("pageOutputFrame"));
    m_orientationCaption = new QLabel(QStringLiteral("Orientation"));
    m_orientationCaption->setObjectName(QStringLiteral("orientationCaption"));
    m_portrait = add(new QRadioButton(QStringLiteral("Portrait")), "portraitOption");
    m_landscape = add(new QRadioButton(QStringLiteral("Landscape")), "landscapeOption");
    auto* orientation = new QButtonGroup(this);
    orientation->addButton(m_portrait, 1);
    orientation->addButton(m_landscape, 2);
    m_bindings.bind(orientation, &Settings::PaperOrientation);

    auto* paperCaption = new QLabel(QStringLiteral("Paper format"));
    QStringList papers;
    for (int64_t format = 1; format <= kPaperless; ++format) {
        papers << PaperFormatText(format);
    }
    m_paperFormat = add(ListOf(papers), "paperFormatList");
    m_bindings.bind(m_paperFormat, &Settings::PaperFormat);
    paperCaption->setBuddy(m_paperFormat);

    auto* startupCaption = new QLabel(QStringLiteral("Startup mode"));
    auto* startup = add(ListOf({QStringLiteral("Fit page"), QStringLiteral("Fit width"),
                                QStringLiteral("True size"), QStringLiteral("Full screen")}),
                        "pdfStartupList");
    m_bindings.bind(startup, &Settings::PdfStartup);
    startupCaption->setBuddy(startup);

    m_enlargeToFit =
        add(new QCheckBox(QStringLiteral(" Enlarge to fit page if smaller")), "enlargeToFitCheck");
    m_bindings.bind(m_enlargeToFit, &Settings::EnlargeToFit);
    m_keepAspect =
        add(new QCheckBox(QStringLiteral(" Keep original image aspect ratio")), "keepAspectCheck");
    m_bindings.bind(m_keepAspect, &Settings::KeepAspect);

    auto* outputLayout = new QGridLayout(output);
    outputLayout->setColumnStretch(1, 1);
    outputLayout->addWidget(m_orientationCaption, 0, 0, 2, 1, Qt::AlignVCenter);
    outputLayout->addWidget(m_portrait, 0, 1);
    outputLayout->addWidget(m_landscape, 1, 1);
    outputLayout->setRowMinimumHeight(2, kSectionGap);
    outputLayout->addWidget(paperCaption, 3, 0);
    outputLayout->addWidget(m_paperFormat, 3, 1);
    outputLayout->addWidget(startupCaption, 4, 0);
    outputLayout->addWidget(startup, 4, 1);
    outputLayout->setRowMinimumHeight(5, kSectionGap);
    outputLayout->addWidget(m_enlargeToFit, 6, 0, 1, 2);
    outputLayout->addWidget(m_keepAspect, 7, 0, 1, 2);
    outputLayout->setRowStretch(8, 1);

    auto* page = new QWidget;
    auto* pageLayout = new QHBoxLayout(page);
    // The image frame is the narrower one, as its controls are.
    pageLayout->addWidget(processing, 190);
    pageLayout->addWidget(output, 265);
    return page;
}

QWidget* SettingsPanel::createTextTab() {
    auto* header = new QGroupBox(QStringLiteral(" Page Header / Footer "));
    header->setObjectName(QStringLiteral("pageHeaderFrame"));
    m_displayHeader = add(new QCheckBox(HeaderCheckText(false)), "displayHeaderCheck");
    m_bindings.bind(m_displayHeader, &Settings::DisplayHeader);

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
    headerLayout->setColumnStretch(2, 1);
    headerLayout->setColumnMinimumWidth(2, kSectionGap);
    for (const HeaderList& entry : lists) {
        auto* caption = new QLabel(QString::fromLatin1(entry.caption));
        QComboBox* list = add(ListOf(entry.entries), entry.objectName);
        m_bindings.bind(list, entry.field);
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
        QCheckBox* save = add(SaveThisCheckBox(), field.saveName);
        // Two boxes read "Save this": a screen reader tells them apart.
        save->setAccessibleName(QString::fromLatin1(field.caption) + QStringLiteral(": Save this"));
        m_bindings.bind(save, field.save);
        QLineEdit* edit = add(new QLineEdit, field.editName);
        m_bindings.bind(edit, field.text);
        caption->setBuddy(edit);
        if (row > 0) {
            infoLayout->setRowMinimumHeight(row++, kSectionGap / 2);
        }
        infoLayout->addWidget(caption, row, 0);
        infoLayout->addWidget(save, row, 1);
        infoLayout->addWidget(edit, row + 1, 0, 1, 2);
        row += 2;
    }

    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(header);
    pageLayout->addWidget(info);
    pageLayout->addStretch(1);
    return page;
}

QWidget* SettingsPanel::createThumbnailTab() {
    auto* position = new QGroupBox(QStringLiteral(" Thumbnail Position "));
    position->setObjectName(QStringLiteral("thumbnailPositionFrame"));
    m_thumbLocked =
        add(new QCheckBox(QStringLiteral(" The thumbnail will be locked to the main window")),
            "thumbLockedCheck");
    m_bindings.bind(m_thumbLocked, &Settings::ThumbLocked);
    auto* sides = new QButtonGroup(this);
    auto* sidesLayout = new QVBoxLayout;
    sidesLayout->setContentsMargins(kOptionIndent, 0, 0, 0);
    const char* sideTexts[] = {"to its LEFT side", "to its RIGHT side"};
    const char* sideNames[] = {"thumbLeftOption", "thumbRightOption"};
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
    lower->addWidget(size, 240);
    lower->addWidget(background, 215);
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(position);
    pageLayout->addLayout(lower);
    pageLayout->addStretch(1);
    return page;
}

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

void SettingsPanel::createButtons(QVBoxLayout* layout) {
    m_cancelButton = new QPushButton(QStringLiteral("&Cancel"));
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_okButton = new QPushButton(QStringLiteral("&OK"));
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setDefault(true);
    for (QPushButton* button : {m_cancelButton, m_okButton}) {
        button->setMinimumSize(kButtonWidth, kButtonHeight);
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

void SettingsPanel::UpdateQualityLabel(int quality) {
    m_qualityLabel->setText(QualityLabelText(quality));
    m_quality->setValue(quality);
}

void SettingsPanel::UpdateScalingLabel(int scaling) {
    m_scalingLabel->setText(ScalingLabelText(scaling));
    m_scaling->setValue(scaling);
    m_resizeOnlyIfWider->setEnabled(scaling != kOriginalSize);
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
          static_cast<QWidget*>(m_landscape), static_cast<QWidget*>(m_enlargeToFit)}) {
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
