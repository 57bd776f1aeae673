/*
 * Builds the tab with the image and page options, and the texts that describe paper formats, JPG
 * quality and scaling. createPdfCreationTab makes the controls, binds them to fields of Settings
 * through m_bindings and lays them out in two frames side by side. Some controls are kept in
 * members, among them the sliders, labels and width field that the two update methods change, so
 * those methods need the tab to be built first. The text functions depend on nothing but their
 * argument.
 */
#include "settings/ui/SettingsPanel.h"

#include "ocr/TextRecognition.h"
#include "settings/ui/OptionControls.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStringList>
#include <QStyle>
#include <QVBoxLayout>
#include <iterator>

using namespace settingsui;

namespace {

// The scaling at which images keep their size. It is also the upper end and the default of
// ImageScaling in the table of keys.
constexpr int kOriginalSize = 100;

struct PaperSize {
    // PaperFormatText puts this name in front of the measures it works out.
    const char* name;
    // Width and height in points, as the page sizes are written.
    const char* points;
    // Chooses the unit of the text: whole millimetres when true, inches with one decimal when
    // false.
    bool metric;
};

// The place in this table is the PaperFormat less one, so A4 is 1 and US Legal is 4. kPaperless is
// the next number, 5. A further size would therefore have to move that constant and the range of
// PaperFormat in the table of keys, and files already saved with 5 would change their meaning.
constexpr PaperSize kPaperSizes[] = {
    {"A4", "595.28,841.89", true},
    {"A3", "841.89,1190.55", true},
    {"US Letter", "612.00,792.00", false},
    {"US Legal", "612.00,1008.00", false},
};
// An inch has 72 points and 25.4 millimetres, and 72 / 25.4 gives this factor.
constexpr double kPointsPerMillimetre = 2.8346457;
constexpr double kPointsPerInch = 72.0;

// The label has no parent until a layout takes it in. Without an object name it stays unnamed.
QLabel* CentredLabel(const QString& text, const char* objectName = nullptr) {
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    if (objectName) {
        label->setObjectName(QString::fromLatin1(objectName));
    }
    return label;
}

} // namespace

QString PaperFormatText(int64_t paperFormat) {
    // This has to come before the range check, since 5 lies beyond the table and would otherwise
    // give an empty text.
    if (paperFormat == kPaperless) {
        return QStringLiteral("Paperless");
    }
    // Keeps the index below within the table: 0, 6 or a negative number gives an empty text.
    if (paperFormat < 1 || paperFormat > static_cast<int64_t>(std::size(kPaperSizes))) {
        return {};
    }
    const PaperSize& paper = kPaperSizes[paperFormat - 1];
    const QStringList sides = QString::fromLatin1(paper.points).split(QLatin1Char(','));
    const double width = sides[0].toDouble();
    const double height = sides[1].toDouble();
    const QString name = QString::fromLatin1(paper.name);
    // For A4, 595.28 and 841.89 points divided by the factor round to 210 and 297, which gives "A4
    // (210 x 297 mm)". For US Letter, 612 / 72 and 792 / 72 give "US Letter (8.5" x 11.0")".
    if (paper.metric) {
        return name + QStringLiteral(" (") + QString::number(qRound(width / kPointsPerMillimetre)) +
               QStringLiteral(" x ") + QString::number(qRound(height / kPointsPerMillimetre)) +
               QStringLiteral(" mm)");
    }
    return name + QStringLiteral(" (") + QString::number(width / kPointsPerInch, 'f', 1) +
           QStringLiteral("\" x ") + QString::number(height / kPointsPerInch, 'f', 1) +
           QStringLiteral("\")");
}

// The steps are up to 4, 5 to 7, and from 8 on, so the default quality reads "High ( 8 )".
QString QualityLabelText(int64_t quality) {
    const QString level = quality <= 4   ? QStringLiteral("Low")
                          : quality <= 7 ? QStringLiteral("Medium")
                                         : QStringLiteral("High");
    return level + QStringLiteral(" ( ") + QString::number(quality) + QStringLiteral(" )");
}

// 100 gives "Original size", 75 gives "75 %".
QString ScalingLabelText(int64_t scaling) {
    return scaling == kOriginalSize ? QStringLiteral("Original size")
                                    : QString::number(scaling) + QStringLiteral(" %");
}

// The returned page has no parent, so the caller has to place it in a widget that takes it over.
// The controls reach their frames through the layouts, which give them their parents.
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
    // Quality runs from 1 to 10, so Qt's usual page step of 10 would jump from one end to the
    // other. The scaling slider, with its range up to 100, moves by 10.
    m_quality->setPageStep(1);
    m_bindings.bind(m_quality, &Settings::JpgQuality);
    // The label starts empty and gets its text from UpdateQualityLabel; the one for the scaling
    // works the same way.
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
    // maxLength is read after bindDigits on purpose: a new QLineEdit allows 32767 characters, and
    // the fixed width would be enormous if that limit still stood. With a limit of 4, the width is
    // that of five zeros, both frame edges and 8 pixels.
    m_resizeOnlyIfWider->setFixedWidth(
        m_resizeOnlyIfWider->fontMetrics().horizontalAdvance(
            QString(m_resizeOnlyIfWider->maxLength() + 1, QLatin1Char('0'))) +
        2 * frame + 8);
    resizeCaption->setBuddy(m_resizeOnlyIfWider);
    auto* resizeRow = new QHBoxLayout;
    // Equal stretches on both sides keep the caption and its field together in the middle.
    resizeRow->addStretch(1);
    resizeRow->addWidget(resizeCaption);
    resizeRow->addWidget(m_resizeOnlyIfWider);
    resizeRow->addStretch(1);
    auto* applyOrientation =
        add(new QCheckBox(QStringLiteral(" Turn photos upright")), "applyOrientationCheck");
    applyOrientation->setToolTip(
        QStringLiteral("Photos stored on their side come out as they were taken"));
    m_bindings.bind(applyOrientation, &Settings::ApplyOrientation);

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
    // This stretch takes the spare height of the frame, so the sliders stay at the top and the
    // rows added after it, those for text recognition included, sit at the bottom.
    processingLayout->addStretch(1);
    processingLayout->addLayout(resizeRow);
    processingLayout->addSpacing(kSectionGap / 2);
    processingLayout->addWidget(applyOrientation);

    auto* ocr = add(new QCheckBox(QStringLiteral(" Searchable (OCR)")), "ocrCheck");
    ocr->setToolTip(QStringLiteral("The text recognised in each page is laid over it, invisible, "
                                   "so that it can be found and copied"));
    m_bindings.bind(ocr, &Settings::Ocr);
    // The languages installed; several joined by "+" come from the settings
    // file.
    auto* ocrLanguage = add(ListOf(ocr::InstalledLanguages()), "ocrLanguageList");
    ocrLanguage->setToolTip(QStringLiteral(
        "The languages installed for text recognition; several joined by \"+\", as eng+deu, "
        "are set as OcrLanguage in the settings file"));
    // Bound by text and not by position, since the entries depend on what is installed and the
    // same index could mean another language on another machine.
    m_bindings.bindText(ocrLanguage, &Settings::OcrLanguage);

    // No caption stands beside this list, so screen readers need a name for it.
    ocrLanguage->setAccessibleName(QStringLiteral("Text language"));
    auto* ocrAutoRotate =
        add(new QCheckBox(QStringLiteral(" Turn pages of text upright")), "ocrAutoRotateCheck");
    ocrAutoRotate->setToolTip(QStringLiteral(
        "A page of text on its side or upside down is turned by its text, unless its photo has "
        "an orientation of its own"));
    m_bindings.bind(ocrAutoRotate, &Settings::OcrAutoRotate);
    // The pointers are captured by value because these locals end with the method, while the
    // widgets live on and the connection still uses them.
    const auto enableOcrOptions = [ocr, ocrLanguage, ocrAutoRotate] {
        ocrLanguage->setEnabled(ocr->isChecked());
        ocrAutoRotate->setEnabled(ocr->isChecked());
    };
    connect(ocr, &QCheckBox::toggled, this, enableOcrOptions);
    // toggled is emitted only when the state changes, so the starting state has to be set by a
    // call: with Ocr off, both controls are disabled from the beginning.
    enableOcrOptions();
    // Under the turn of photos by their orientation, where the taller frame
    // beside leaves room: the text, its languages and the turn of pages by it.
    auto* ocrRow = new QHBoxLayout;
    ocrRow->addWidget(ocr);
    ocrRow->addWidget(ocrLanguage, 1);
    processingLayout->addLayout(ocrRow);
    processingLayout->addWidget(ocrAutoRotate);

    auto* output = new QGroupBox(QStringLiteral(" Page Output "));
    output->setObjectName(QStringLiteral("pageOutputFrame"));
    m_orientationCaption = new QLabel(QStringLiteral("Orientation"));
    m_orientationCaption->setObjectName(QStringLiteral("orientationCaption"));
    m_portrait = add(new QRadioButton(QStringLiteral("Portrait")), "portraitOption");
    m_landscape = add(new QRadioButton(QStringLiteral("Landscape")), "landscapeOption");
    // The group is not a widget and no layout takes it over, so the panel is made its parent. It
    // lets only one of the two buttons be on.
    auto* orientation = new QButtonGroup(this);
    // The ids are the values of PaperOrientation, 1 for portrait and 2 for landscape, and have to
    // stay within the range of that key.
    orientation->addButton(m_portrait, 1);
    orientation->addButton(m_landscape, 2);
    m_bindings.bind(orientation, &Settings::PaperOrientation);

    auto* paperCaption = new QLabel(QStringLiteral("Paper format"));
    QStringList papers;
    // Counting from 1 up to and including kPaperless puts the entries in the order of the
    // PaperFormat values, with "Paperless" last.
    for (int64_t format = 1; format <= kPaperless; ++format) {
        papers << PaperFormatText(format);
    }
    m_paperFormat = add(ListOf(papers), "paperFormatList");
    m_bindings.bind(m_paperFormat, &Settings::PaperFormat);
    paperCaption->setBuddy(m_paperFormat);

    auto* startupCaption = new QLabel(QStringLiteral("Startup mode"));
    // The four entries match the range 1 to 4 of PdfStartup. Another entry would need a higher
    // upper bound in the table of keys; the same holds for the three of TransparencyMode.
    auto* startup = add(ListOf({QStringLiteral("Fit page"), QStringLiteral("Fit width"),
                                QStringLiteral("True size"), QStringLiteral("Full screen")}),
                        "pdfStartupList");
    m_bindings.bind(startup, &Settings::PdfStartup);
    startupCaption->setBuddy(startup);

    auto* transparencyCaption = new QLabel(QStringLiteral("Transparency"));
    auto* transparency =
        add(ListOf({QStringLiteral("Black"), QStringLiteral("White"), QStringLiteral("Kept")}),
            "transparencyModeList");
    transparency->setToolTip(QStringLiteral("What transparent parts of an image become: black, "
                                            "white, or kept see-through"));
    m_bindings.bind(transparency, &Settings::TransparencyMode);
    transparencyCaption->setBuddy(transparency);

    m_enlargeToFit =
        add(new QCheckBox(QStringLiteral(" Enlarge to fit page if smaller")), "enlargeToFitCheck");
    m_bindings.bind(m_enlargeToFit, &Settings::EnlargeToFit);
    m_keepAspect =
        add(new QCheckBox(QStringLiteral(" Keep original image aspect ratio")), "keepAspectCheck");
    m_bindings.bind(m_keepAspect, &Settings::KeepAspect);
    m_pageMarginCaption = new QLabel(QStringLiteral("Page margin"));
    m_pageMarginCaption->setObjectName(QStringLiteral("pageMarginCaption"));
    m_pageMargin = add(new QSpinBox, "pageMarginSpin");
    m_pageMargin->setSuffix(QStringLiteral(" mm"));
    m_pageMargin->setToolTip(
        QStringLiteral("Blank paper kept on every side of the page, so that prints show the "
                       "whole image"));
    m_bindings.bind(m_pageMargin, &Settings::PageMargin);
    m_pageMarginCaption->setBuddy(m_pageMargin);
    auto* marginRow = new QHBoxLayout;
    marginRow->addWidget(m_pageMargin);
    // The stretch leaves the spin box at its own width instead of letting it fill the column.
    marginRow->addStretch(1);

    auto* outputLayout = new QGridLayout(output);
    outputLayout->setColumnStretch(1, 1);
    // The caption spans two rows, so it stands centred beside both radio buttons.
    outputLayout->addWidget(m_orientationCaption, 0, 0, 2, 1, Qt::AlignVCenter);
    outputLayout->addWidget(m_portrait, 0, 1);
    outputLayout->addWidget(m_landscape, 1, 1);
    // Row 2 holds no control and serves as a gap, as does row 6. A control moved into one of them
    // would use up the space between the groups.
    outputLayout->setRowMinimumHeight(2, kSectionGap);
    outputLayout->addWidget(paperCaption, 3, 0);
    outputLayout->addWidget(m_paperFormat, 3, 1);
    outputLayout->addWidget(startupCaption, 4, 0);
    outputLayout->addWidget(startup, 4, 1);
    outputLayout->addWidget(transparencyCaption, 5, 0);
    outputLayout->addWidget(transparency, 5, 1);
    outputLayout->setRowMinimumHeight(6, kSectionGap);
    outputLayout->addWidget(m_enlargeToFit, 7, 0, 1, 2);
    outputLayout->addWidget(m_keepAspect, 8, 0, 1, 2);
    auto* colourProfiles = add(new QCheckBox(QStringLiteral(" Keep the colour profiles of images")),
                               "colourProfilesCheck");
    colourProfiles->setToolTip(QStringLiteral(
        "Photos in a wide colour space (Adobe RGB, ProPhoto) keep their colours in the PDF"));
    m_bindings.bind(colourProfiles, &Settings::ColourProfiles);
    auto* keepSmallerJpeg =
        add(new QCheckBox(QStringLiteral(" Keep a JPG as stored if it is smaller")),
            "keepSmallerJpegCheck");
    keepSmallerJpeg->setToolTip(
        QStringLiteral("A JPG file that would grow when it is compressed again goes in unchanged"));
    m_bindings.bind(keepSmallerJpeg, &Settings::KeepSmallerJpeg);
    auto* allTiffPages =
        add(new QCheckBox(QStringLiteral(" Every page of a TIFF")), "allTiffPagesCheck");
    allTiffPages->setToolTip(
        QStringLiteral("A TIFF of several pages gives them all, else its first alone"));
    m_bindings.bind(allTiffPages, &Settings::AllTiffPages);
    outputLayout->addWidget(m_pageMarginCaption, 9, 0);
    outputLayout->addLayout(marginRow, 9, 1);
    // Row 10 is empty too and takes the spare height, which holds the three check boxes below it
    // at the bottom of the frame.
    outputLayout->setRowStretch(10, 1);

    outputLayout->addWidget(colourProfiles, 11, 0, 1, 2);
    outputLayout->addWidget(keepSmallerJpeg, 12, 0, 1, 2);
    outputLayout->addWidget(allTiffPages, 13, 0, 1, 2);

    auto* page = new QWidget;
    // The layout belongs to the page, so adding the two frames makes them its children and they
    // are deleted along with it.
    auto* pageLayout = new QHBoxLayout(page);
    // The image frame is the narrower one, as its controls are.
    pageLayout->addWidget(processing, 190);
    // These are shares, not pixels. If 910 pixels are free for the frames and their minimum sizes
    // allow it, 190 and 265 out of 455 give them 380 and 530.
    pageLayout->addWidget(output, 265);
    return page;
}

// Also moves the slider, so a quality that comes from elsewhere shows in both places. setValue
// emits nothing when the slider already has that value, so a call caused by the slider itself does
// not go round in a circle.
void SettingsPanel::UpdateQualityLabel(int quality) {
    m_qualityLabel->setText(QualityLabelText(quality));
    m_quality->setValue(quality);
}

void SettingsPanel::UpdateScalingLabel(int scaling) {
    m_scalingLabel->setText(ScalingLabelText(scaling));
    m_scaling->setValue(scaling);
    // At 100 nothing is resized and the width limit has no use, so its field is disabled; it keeps
    // its number and is enabled again at any other scaling.
    m_resizeOnlyIfWider->setEnabled(scaling != kOriginalSize);
}
