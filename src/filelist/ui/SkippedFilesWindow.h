#pragma once

#include <QDialog>
#include <QStringList>

// Lists the files of a drop that were skipped, each with its reason, and can
// save their paths to a text file, one path a line.
class SkippedFilesWindow : public QDialog {
    Q_OBJECT

  public:
    // notes[i], where not empty, says why paths[i] was skipped when its format
    // was not the reason; the others are listed as not supported.
    SkippedFilesWindow(const QStringList& paths, QWidget* mainWindow,
                       const QStringList& notes = {});

    // The default export file: "duzere skipped files.txt" on the desktop.
    static QString DefaultExportPath();
    // The chosen name with ".txt" added when it has no extension.
    static QString WithTextExtension(const QString& path);
    // One path a line, CR LF line ends; false when not written whole.
    static bool SaveSkippedList(const QString& path, const QStringList& paths);

  private:
    void exportList();

    QStringList m_paths;
};
