#pragma once

#include "filelist/FileList.h"
#include "settings/Settings.h"
#include "settings/WindowGeometry.h"
#include "windowing/MessageBoxes.h"

#include <QMainWindow>
#include <functional>

class FileListView;
class MainStatusBar;
class PreviewRestore;
class QAction;
class QLabel;
class QPushButton;
class QTimer;
class QUrl;
class ThumbnailDisplay;

// The program's main window: the file list, "Build PDF", the menus and the
// status bar with the settings at a glance.
class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    explicit MainWindow(Settings& settings, QWidget* parent = nullptr);
    ~MainWindow() override;

    FileList& fileList() { return m_list; }
    FileListView* listView() const { return m_view; }
    MainStatusBar* mainStatusBar() const { return m_statusBar; }
    ThumbnailDisplay* thumbnail() const { return m_thumbnail; }
    PreviewRestore* previewRestore() const { return m_previews; }
    QPushButton* buildButton() const { return m_buildButton; }
    UserMessages& messages() { return m_messages; }
    QString suggestedPdfName() const { return m_suggestedPdfName; }

    // The file name prompt: gets the initial path, returns the chosen path and
    // whether the PDF filter was the chosen one. Replaceable for tests.
    using FileNamePrompt = std::function<QString(const QString& initialPath, bool& pdfFilter)>;
    void setFileNamePrompt(FileNamePrompt prompt) { m_fileNamePrompt = std::move(prompt); }
    // Opens a PDF or a folder with the desktop's application for it.
    using UrlOpener = std::function<void(const QUrl&)>;
    void setUrlOpener(UrlOpener opener) { m_urlOpener = std::move(opener); }

    // Opens the help page of `topic` (for the options window: "Tab1.html" and
    // so on); replaceable for tests. Returns false when nothing could show it.
    using HelpOpener = std::function<bool(const QUrl&)>;
    void setHelpOpener(HelpOpener opener) { m_helpOpener = std::move(opener); }

    // The drop handling, as for files dropped on the list.
    void addDroppedPaths(const QStringList& paths);
    // Adds the paths as one drop as soon as the window is free: at the next
    // turn of the event loop, or after the drop, build, dialog or menu that
    // holds the window. The command line and a second start come this way.
    void openPaths(const QStringList& paths);
    // "Add files…" and "Add folder…": Qt's file dialog, then the drop handling.
    void addFilesCommand();
    void addFolderCommand();
    // Where those dialogs start: the folder of the last files added, else the
    // pictures folder, else the home folder.
    QString addStartFolder() const;
    // "Help" and F1.
    void helpCommand();
    // "Build PDF".
    void buildCommand();
    // Restores, shows and raises the window: a second start asked for it.
    void bringToFront();
    // The geometry to store in the settings file.
    WindowGeometry windowGeometry() const;

    void UpdateStatusBar();
    void UpdateListCommands();
    bool ConfirmQuit();
    bool AskOverwrite(const QString& path);
    QString AskPdfFileName(const QString& suggested);
    bool AllFilesInOneDirectory() const;

    // The chosen name with ".pdf" added when it has no extension and the PDF
    // filter was chosen.
    static QString WithPdfExtension(const QString& path, bool pdfFilter);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    void createMenus();
    QStringList askPathsToAdd(bool folder);
    void addPendingPaths();
    // A drop, a build, a dialog, a menu or a drag holds the window.
    bool busy() const;
    // Opens the options window and shows what it changed; 1 for OK.
    int showOptions();
    // Makes the rows, the note, the menus and the status bar follow the settings.
    void showSettings();
    void showContextMenu(int row, const QPoint& globalPosition);
    void createEditMenu();
    // The undo and redo items say what they would undo and redo.
    void updateEditCommands();
    // After a list command: `row` becomes current and is scrolled into view,
    // and the commands, the thumbnail and the status bar follow the list.
    void showListChange(int row);
    // Rows put back by an undo or a redo get their previews again.
    void restorePreviews();
    void removeCommand();
    void applyStayOnTop();
    void setShowThumbs(bool on);
    void rememberNormalBounds();
    void updateNote();
    // The list's count or size changed.
    void followListTotals();

    Settings& m_settings;
    FileList m_list;
    MessageBoxes m_messages;
    FileListView* m_view = nullptr;
    QPushButton* m_buildButton = nullptr;
    QLabel* m_note = nullptr;
    MainStatusBar* m_statusBar = nullptr;
    ThumbnailDisplay* m_thumbnail = nullptr;
    PreviewRestore* m_previews = nullptr;
    QAction* m_addFilesAction = nullptr;
    QAction* m_addFolderAction = nullptr;
    QAction* m_sortAction = nullptr;
    QAction* m_selectAllAction = nullptr;
    QAction* m_deselectAllAction = nullptr;
    QAction* m_clearAction = nullptr;
    QAction* m_undoAction = nullptr;
    QAction* m_redoAction = nullptr;
    QAction* m_reverseAction = nullptr;
    QList<QAction*> m_moveActions;
    QList<QAction*> m_turnActions; // turn right, left, 180° and mirror
    QAction* m_stayOnTopAction = nullptr;
    QAction* m_rememberPositionAction = nullptr;
    QAction* m_showThumbnailAction = nullptr;
    QString m_suggestedPdfName;
    WindowBounds m_normalBounds;
    WindowBounds m_restoreBounds;
    FileNamePrompt m_fileNamePrompt;
    UrlOpener m_urlOpener;
    HelpOpener m_helpOpener;
    QList<QStringList> m_pendingPaths;
    QTimer* m_pendingTimer = nullptr;
    QTimer* m_statusBarTimer = nullptr;
    bool m_statusBarStale = false; // the list changed since the bar last followed it
    QString m_lastAddFolder;
    bool m_quitConfirmed = false;
};
