#include "filelist/ui/SkippedFilesWindow.h"

#include "filelist/DroppedFiles.h"
#include "platform/Paths.h"
#include "platform/ProgramTitle.h"
#include "platform/TextFileWriter.h"
#include "windowing/WindowPlacement.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The list of the skipped files, asking for the room its names and reasons
// take, as far as the screen allows.
class SkippedFilesList : public QTreeWidget {
  public:
    using QTreeWidget::QTreeWidget;

    QSize sizeHint() const override {
        const int width =
            header()->length() + 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
        const int rowsShown = std::clamp(topLevelItemCount(), 3, 12);
        const int height =
            header()->sizeHint().height() + rowsShown * sizeHintForRow(0) + 2 * frameWidth();
        const QSize most =
            screen() ? screen()->availableGeometry().size() * 2 / 3 : QSize(800, 600);
        return QSize(width, height).boundedTo(most);
    }
};

} // namespace

SkippedFilesWindow::SkippedFilesWindow(const QStringList& paths, QWidget* mainWindow,
                                       const QStringList& notes)
    : QDialog(mainWindow), m_paths(paths) {
    setObjectName(QStringLiteral("skippedFilesWindow"));
    setWindowTitle(ProgramTitle());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    auto* text = new QLabel(QStringLiteral("Some files (") + QString::number(paths.size()) +
                                QStringLiteral(") were skipped:"),
                            this);
    text->setObjectName(QStringLiteral("skippedFilesText"));
    auto* okButton = new QPushButton(QStringLiteral(" OK "), this);
    okButton->setObjectName(QStringLiteral("skippedOkButton"));
    okButton->setDefault(true);
    auto* exportButton = new QPushButton(QStringLiteral(" Export the list "), this);
    exportButton->setObjectName(QStringLiteral("skippedExportButton"));
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(exportButton, &QPushButton::clicked, this, &SkippedFilesWindow::exportList);

    // Each file with its reason; the format is the reason where no note says otherwise.
    auto* list = new SkippedFilesList(this);
    list->setObjectName(QStringLiteral("skippedFilesList"));
    list->setColumnCount(2);
    list->setHeaderLabels({QStringLiteral("File"), QStringLiteral("Reason")});
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->header()->setStretchLastSection(true);
    QList<QTreeWidgetItem*> rows;
    rows.reserve(paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString note = i < notes.size() ? notes[i] : QString();
        rows.append(new QTreeWidgetItem(
            {paths[i], note.isEmpty() ? QStringLiteral("format not supported") : note}));
    }
    list->addTopLevelItems(rows);
    list->resizeColumnToContents(0);
    list->resizeColumnToContents(1);

    auto* message = new QHBoxLayout;
    message->addWidget(icon);
    message->addSpacing(8);
    message->addWidget(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(okButton);
    buttons->addStretch(1);
    buttons->addWidget(exportButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(message);
    layout->addWidget(list, 1);
    layout->addLayout(buttons);
    setMinimumSize(330, 100);
    CenterWindow(this, mainWindow);
}

QString SkippedFilesWindow::DefaultExportPath() {
    return platform::DesktopFolder() + QLatin1Char('/') +
           QStringLiteral("duzere skipped files.txt");
}

QString SkippedFilesWindow::WithTextExtension(const QString& path) {
    return FileExtension(path).isEmpty() ? path + QStringLiteral(".txt") : path;
}

bool SkippedFilesWindow::SaveSkippedList(const QString& path, const QStringList& paths) {
    QByteArray bytes;
    for (const QString& skipped : paths) {
        bytes += skipped.toUtf8() + "\r\n";
    }
    return platform::WriteTextFileAtomically(path, bytes);
}

void SkippedFilesWindow::exportList() {
    hide();
    QString selectedFilter;
    const QString chosen = QFileDialog::getSaveFileName(
        parentWidget(), QString(), DefaultExportPath(), QStringLiteral("text (*.txt)"),
        &selectedFilter, QFileDialog::DontConfirmOverwrite);
    if (!chosen.isEmpty()) {
        if (SaveSkippedList(WithTextExtension(chosen), m_paths)) {
            accept();
            return;
        }
        QMessageBox::warning(this, ProgramTitle(),
                             QStringLiteral("Error saving the skipped files list."));
    }
    show();
}
