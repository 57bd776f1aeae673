#include "shell/MainStatusBar.h"

#include "filelist/NumberFormat.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace {

// Room on each side of a field's text.
constexpr int kTextMargin = 2;

// How narrow a field of the bar may become.
enum class FieldFit {
    Elided, // down to a letter and an ellipsis: it shows no number
    Widest, // never below its widest text: it shows a number
    Shown,  // never below the text it shows (the file count)
};

// One field of the bar. It asks for the width of the widest text it can show
// (or, for the file count, of a long one or the one it shows) in the font it
// uses. A field that shows no number may be narrowed below that when the bar
// is short of room, and then elides its text; a number is never cut.
class StatusField : public QLabel {
  public:
    StatusField(QWidget* parent, const QString& widestText, FieldFit fit)
        : QLabel(parent), m_widestText(widestText), m_fit(fit) {
        setContentsMargins(kTextMargin, 0, kTextMargin, 0);
        setSizePolicy(fit == FieldFit::Elided ? QSizePolicy::Preferred : QSizePolicy::Minimum,
                      QSizePolicy::Preferred);
    }

    QSize sizeHint() const override {
        return {std::max(textWidth(m_widestText), textWidth(text())), QLabel::sizeHint().height()};
    }

    QSize minimumSizeHint() const override {
        switch (m_fit) {
        case FieldFit::Widest:
            return sizeHint();
        case FieldFit::Shown:
            return {textWidth(text()), QLabel::minimumSizeHint().height()};
        case FieldFit::Elided:
            break;
        }
        // An empty field may give all its room away.
        const int least = text().isEmpty() ? 2 * kTextMargin : textWidth(QStringLiteral("X\u2026"));
        return {least, QLabel::minimumSizeHint().height()};
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        const QRect area = contentsRect();
        if (m_fit != FieldFit::Elided || fontMetrics().horizontalAdvance(text()) <= area.width()) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(area, int(alignment()) | Qt::TextSingleLine,
                         fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
    }

  private:
    int textWidth(const QString& text) const {
        return fontMetrics().horizontalAdvance(text) + 2 * kTextMargin;
    }

    QString m_widestText;
    FieldFit m_fit;
};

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
    // The widest text of each field, and a long file count; those of the
    // compression and the scaling carry numbers and are never cut.
    const QString samples[] = {
        QStringLiteral("JPG :10"),     QStringLiteral("100%"),
        QStringLiteral("PAPERLESS"),   QStringLiteral("LANDSCAPE"),
        QStringLiteral("FULL SCREEN"), QStringLiteral("ENLARGE"),
        QStringLiteral("KEEP RATIO"),  QStringLiteral("9,999 files  999 MB")};
    for (int index = 0; index < FieldCount; ++index) {
        const bool fixed = index < FileCountField;
        const FieldFit fit = !fixed ? FieldFit::Shown
                             : index == CompressionField || index == ScalingField
                                 ? FieldFit::Widest
                                 : FieldFit::Elided;
        auto* label = new StatusField(this, samples[index], fit);
        label->setObjectName(QStringLiteral("statusField%1").arg(index));
        label->setFont(font);
        if (fixed) {
            label->setAlignment(Qt::AlignCenter);
            addWidget(label);
        } else {
            // The file count takes the rest of the bar, and never less than
            // its text needs.
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            addWidget(label, 1);
        }
        label->installEventFilter(this);
        m_fields[static_cast<size_t>(index)] = label;
    }
    installEventFilter(this);
}

void MainStatusBar::setField(int index, const QString& text, bool grey, Qt::Alignment alignment) {
    QLabel* label = m_fields[static_cast<size_t>(index)];
    if (label->text() != text) {
        label->setText(text);
        label->updateGeometry();
    }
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
