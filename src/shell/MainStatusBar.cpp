#include "shell/MainStatusBar.h"

#include "filelist/NumberFormat.h"

#include <QLabel>
#include <QMouseEvent>
#include <algorithm>

namespace {

const char* const kPaperTexts[] = {"A4", "A3", "US LETTER", "US LEGAL", "PAPERLESS"};
const char* const kStartupTexts[] = {"FIT PAGE", "FIT WIDTH", "TRUE SIZE", "FULL SCREEN"};

QString TextOf(const char* const texts[], int count, int64_t value) {
    return value >= 1 && value <= count ? QString::fromLatin1(texts[value - 1]) : QString();
}

} // namespace

MainStatusBar::MainStatusBar(QWidget* parent) : QStatusBar(parent) {
    setObjectName(QStringLiteral("mainStatusBar"));
    setSizeGripEnabled(true);
    QFont font = this->font();
    font.setPointSize(8);
    const QFontMetrics metrics(font);
    // Each field is as wide as the longest text it can show.
    const QString samples[] = {QStringLiteral("JPG :10"),     QStringLiteral("100%"),
                               QStringLiteral("PAPERLESS"),   QStringLiteral("LANDSCAPE"),
                               QStringLiteral("FULL SCREEN"), QStringLiteral("ENLARGE"),
                               QStringLiteral("KEEP RATIO")};
    const int extra[] = {4, 4, 0, 0, 0, 0, 0};
    for (int index = 0; index < FieldCount; ++index) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("statusField%1").arg(index));
        label->setFont(font);
        if (index < FileCountField) {
            // Room for the field's own frame and margins around the text.
            label->setFixedWidth(metrics.horizontalAdvance(samples[index]) + extra[index] + 12);
            label->setAlignment(Qt::AlignCenter);
            addWidget(label);
        } else {
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            addWidget(label, 1);
        }
        label->installEventFilter(this);
        m_fields[static_cast<size_t>(index)] = label;
    }
    installEventFilter(this);
}

void MainStatusBar::setField(int index, const QString& text, bool grey, Qt::Alignment alignment) {
    QLabel* label = m_fields[static_cast<size_t>(index)];
    label->setText(text);
    label->setAlignment(alignment);
    QPalette palette = label->palette();
    const QColor colour =
        grey ? palette.color(QPalette::Disabled, QPalette::WindowText) : QColor(Qt::black);
    palette.setColor(QPalette::Active, QPalette::WindowText, colour);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, colour);
    label->setPalette(palette);
}

void MainStatusBar::UpdateStatusBar(const Settings& settings, int fileCount, int64_t totalBytes) {
    const bool paperless = settings.PaperFormat == 5;
    setField(CompressionField,
             settings.JpgCompression != 0
                 ? QStringLiteral("JPG :") +
                       QStringLiteral("%1").arg(settings.JpgQuality, 2, 10, QLatin1Char(' '))
                 : QStringLiteral("PNG"),
             false);
    setField(ScalingField, QString::number(settings.ImageScaling) + QStringLiteral("%"), false);
    setField(PaperField, TextOf(kPaperTexts, 5, settings.PaperFormat), false);
    setField(OrientationField,
             settings.PaperOrientation == 1 ? QStringLiteral("PORTRAIT")
                                            : QStringLiteral("LANDSCAPE"),
             paperless);
    setField(StartupField, TextOf(kStartupTexts, 4, settings.PdfStartup), false);
    setField(EnlargeField, settings.EnlargeToFit != 0 ? QStringLiteral("ENLARGE") : QString(),
             paperless);
    setField(KeepRatioField, settings.KeepAspect != 0 ? QStringLiteral("KEEP RATIO") : QString(),
             !(settings.EnlargeToFit != 0 && !paperless));
    QString files;
    if (fileCount > 0) {
        files = FormatThousands(fileCount) +
                (fileCount == 1 ? QStringLiteral(" file") : QStringLiteral(" files")) +
                QStringLiteral("  ") + FormatSize(totalBytes, 0);
    }
    setField(FileCountField, files, false, Qt::AlignRight | Qt::AlignVCenter);
}

bool MainStatusBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The double click opens the options on any field of the bar.
        if (watched == this ||
            std::find(m_fields.begin(), m_fields.end(), watched) != m_fields.end()) {
            emit optionsRequested();
            return true;
        }
    }
    return QStatusBar::eventFilter(watched, event);
}
