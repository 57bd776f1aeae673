#include "filelist/ui/SkippedFilesWindow.h"

#include "filelist/DroppedFiles.h"
#include "platform/Paths.h"
#include "platform/ProgramTitle.h"
#include "platform/TextFileWriter.h"
#include "windowing/WindowPlacement.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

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
                                QStringLiteral(") were skipped, format not supported."),
                            this);
    text->setObjectName(QStringLiteral("skippedFilesText"));
    auto* okButton = new QPushButton(QStringLiteral(" OK "), this);
    okButton->setObjectName(QStringLiteral("skippedOkButton"));
    okButton->setDefault(true);
    auto* exportButton = new QPushButton(QStringLiteral(" Export the list "), this);
    exportButton->setObjectName(QStringLiteral("skippedExportButton"));
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(exportButton, &QPushButton::clicked, this, &SkippedFilesWindow::exportList);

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
    QStringList reasons;
    for (qsizetype i = 0; i < paths.size() && i < notes.size(); ++i) {
        if (!notes[i].isEmpty()) {
            reasons.append(paths[i] + QStringLiteral(": ") + notes[i]);
        }
    }
    if (!reasons.isEmpty()) {
        auto* list = new QPlainTextEdit(reasons.join(QLatin1Char('\n')), this);
        list->setObjectName(QStringLiteral("skippedReasons"));
        list->setReadOnly(true);
        list->setLineWrapMode(QPlainTextEdit::NoWrap);
        layout->addWidget(list, 1);
    } else {
        layout->addStretch(1);
    }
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
