/*
 * Runs the main window: it joins the file list, its view, the thumbnail, the status bar and the
 * menus, and starts adding, editing and building. Edits go through list commands that return the
 * row to make current, and showListChange then brings the view, menus, thumbnail and status bar in
 * line. Menus, options panel and build share one Settings object, which closeEvent saves. Paths
 * from dialogs, drops and openPaths all end in addDroppedPaths. Paths from openPaths wait in a
 * queue while the window is busy.
 */
#include "shell/MainWindow.h"

#include "buildjob/BuildCommand.h"
#include "buildjob/ui/BuildProgressWindow.h"
#include "filelist/DroppedFiles.h"
#include "filelist/FileListCommands.h"
#include "filelist/PreviewRestore.h"
#include "filelist/ui/AddingFilesWindow.h"
#include "filelist/ui/FileListView.h"
#include "filelist/ui/ThumbnailDisplay.h"
#include "platform/Paths.h"
#include "platform/ProgramTitle.h"
#include "settings/DirectoryPath.h"
#include "settings/SettingsFile.h"
#include "settings/ui/SettingsPanel.h"
#include "shell/AboutWindow.h"
#include "shell/HelpPages.h"
#include "shell/MainStatusBar.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <array>

namespace {

constexpr int kMinimumWidth = 600;
constexpr int kMinimumHeight = 400;
// How often the status bar follows a list that keeps changing.
constexpr int kStatusBarIntervalMs = 100;

// The path is made absolute first, so a relative path and its absolute form give the same folder:
// "/data/a/x.jpg" gives "/data/a".
QString DirectoryOf(const QString& path) {
    return QFileInfo(path).absolutePath();
}

// The turn and mirror commands, as the Edit menu and the context menu name them.
struct TurnItem {
    const char* menuText;    // in the Edit menu, with its access key
    const char* contextText; // "Turn <rows> right"
    const char* contextKeys;
    const char* name;
    QKeyCombination keys;
    // A plain function pointer, so the lambdas in the table must not capture anything. The list is
    // therefore passed in as an argument, next to the current row.
    int (*command)(FileList&, int);
};

// One table serves both the Edit menu and the context menu, so a new entry shows up in both. Being
// static, it is built once, at the first call. A left turn is passed on as 270 degrees, and an
// entry without keys carries an empty QKeyCombination.
const std::array<TurnItem, 4>& TurnItems() {
    static const std::array<TurnItem, 4> items = {{
        {"Turn r&ight", "Turn %1 right", "\t[Ctrl+R]", "actionTurnRight", Qt::CTRL | Qt::Key_R,
         [](FileList& list, int row) { return TurnCommand(list, 90, row); }},
        {"Turn &left", "Turn %1 left", "\t[Ctrl+Shift+R]", "actionTurnLeft",
         Qt::CTRL | Qt::SHIFT | Qt::Key_R,
         [](FileList& list, int row) { return TurnCommand(list, 270, row); }},
        {"Turn &180°", "Turn %1 by 180°", "", "actionTurn180", QKeyCombination(),
         [](FileList& list, int row) { return TurnCommand(list, 180, row); }},
        {"&Mirror", "Mirror %1", "", "actionMirror", QKeyCombination(), &MirrorCommand},
    }};
    return items;
}

} // namespace

// The window keeps a reference to `settings` and writes menu choices straight into it, so that
// object must outlive the window. The order below matters: view and thumbnail come first, then
// menus and status bar, and last the calls that bring them all up to date.
MainWindow::MainWindow(Settings& settings, QWidget* parent)
    : QMainWindow(parent), m_settings(settings), m_messages(this) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(ProgramTitle());
    setWindowIcon(QIcon(QStringLiteral(":/duzere/icons/duzere-256.png")));

    auto* central = new QWidget(this);
    m_view = new FileListView(central);
    m_view->setFileList(&m_list);
    m_buildButton = new QPushButton(QStringLiteral("&Build PDF"), central);
    m_buildButton->setObjectName(QStringLiteral("buildPdfButton"));
    m_buildButton->setFixedSize(200, 38);
    m_note = new QLabel(central);
    m_note->setObjectName(QStringLiteral("noteText"));
    m_note->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_note->setMinimumWidth(140);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_buildButton);
    bottom->addStretch(1);
    bottom->addWidget(m_note);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(15, 15, 15, 10);
    layout->setSpacing(12);
    layout->addWidget(m_view, 1);
    layout->addLayout(bottom);
    setCentralWidget(central);

    m_thumbnail = new ThumbnailDisplay(this, m_view, m_list, m_settings);
    m_previews = new PreviewRestore(m_list, this);
    // Previews come back one row at a time, whatever row is current by then. The thumbnail is
    // drawn again only when the row just restored is the one it should show.
    connect(m_previews, &PreviewRestore::previewRestored, this, [this](int row) {
        if (row == m_view->currentRow()) {
            m_thumbnail->ShowThumbnail(row);
        }
    });
    // Closing the thumbnail by hand goes through setShowThumbs, so that the setting and the tick
    // in the menu go off with it.
    connect(m_thumbnail, &ThumbnailDisplay::closedByUser, this, [this] { setShowThumbs(false); });

    // The menus must exist before showSettings and UpdateListCommands run below, because both
    // reach for the actions made here.
    createMenus();
    m_statusBar = new MainStatusBar(this);
    setStatusBar(m_statusBar);
    connect(m_statusBar, &MainStatusBar::optionsRequested, this, [this] { showOptions(); });

    connect(m_buildButton, &QPushButton::clicked, this, &MainWindow::buildCommand);
    connect(m_view, &FileListView::filesDropped, this, &MainWindow::addDroppedPaths);
    connect(m_view, &FileListView::contextMenuRequestedForRow, this, &MainWindow::showContextMenu);
    connect(m_view, &QAbstractItemView::clicked, this,
            [this] { m_list.SetItemStatus(m_view->currentRow(), true); });
    // The file count follows the list at once, but while files come in by
    // the hundred it is redrawn a few times a second, not after each file.
    m_statusBarTimer = new QTimer(this);
    m_statusBarTimer->setSingleShot(true);
    m_statusBarTimer->setInterval(kStatusBarIntervalMs);
    // If something changed during the interval, the bar is redrawn and the timer runs once more.
    // Otherwise it stays stopped, and the next change is drawn at once by followListTotals.
    connect(m_statusBarTimer, &QTimer::timeout, this, [this] {
        if (m_statusBarStale) {
            UpdateStatusBar();
            m_statusBarTimer->start();
        }
    });
    // Connected after the status bar and its timer are made, since the slot uses both.
    connect(&m_list, &FileList::totalsChanged, this, &MainWindow::followListTotals);
    connect(&m_list.history(), &ListHistory::changed, this, &MainWindow::updateEditCommands);

    auto* removeShortcut = new QShortcut(QKeySequence::Delete, this);
    connect(removeShortcut, &QShortcut::activated, this, &MainWindow::removeCommand);

    setMinimumSize(kMinimumWidth, kMinimumHeight);
    if (settings.RememberWinPos != 0) {
        // X and Y are the corner of the frame and W and H the inner size, the same pairing that
        // windowGeometry reports. A saved window thus reopens where it was.
        move(static_cast<int>(settings.X), static_cast<int>(settings.Y));
        resize(static_cast<int>(settings.W), static_cast<int>(settings.H));
    } else {
        move(100, 100);
        // Wide enough for every field of the status bar in the font in use,
        // and for its size grip with the gap before it, which the bar counts
        // only once the window shows.
        const int gripWidth = 2 * style()->pixelMetric(QStyle::PM_SizeGripSize, nullptr, this);
        resize(std::max(kMinimumWidth, m_statusBar->sizeHint().width() + gripWidth),
               kMinimumHeight);
    }
    // The move and resize events leave m_normalBounds alone while the window is hidden, so it gets
    // its first value here. A window minimised before any later event then still has bounds to go
    // back to.
    m_normalBounds = windowGeometry().current;
    applyStayOnTop();
    showSettings();
    UpdateListCommands();

    // The file dialog and the two openers below are kept as replaceable functions, so the commands
    // that use them do not depend on a real dialog or browser. `pdfFilter` reports whether the PDF
    // filter was chosen, which decides whether ".pdf" may be appended.
    m_fileNamePrompt = [this](const QString& initialPath, bool& pdfFilter) {
        const QString pdfFilterText = QStringLiteral("PDF documents (*.pdf)");
        QString selected = pdfFilterText;
        // The dialog must not ask about overwriting: it would see the name before WithPdfExtension
        // completes it. buildCommand puts that question later, for the final name and only when
        // confirmations are on.
        const QString chosen =
            QFileDialog::getSaveFileName(this, QStringLiteral("PDF file name"), initialPath,
                                         pdfFilterText + QStringLiteral(";;All files (*.*)"),
                                         &selected, QFileDialog::DontConfirmOverwrite);
        pdfFilter = selected == pdfFilterText;
        return chosen;
    };
    m_urlOpener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    // Unlike the opener above, this one passes the result on, because ShowHelp tells the user when
    // the page could not be opened.
    m_helpOpener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

    // Paths that arrive while the window is held wait for it.
    m_pendingTimer = new QTimer(this);
    m_pendingTimer->setSingleShot(true);
    m_pendingTimer->setInterval(200);
    connect(m_pendingTimer, &QTimer::timeout, this, &MainWindow::addPendingPaths);
}

// Members are destroyed before the QWidget base class deletes the child widgets, so m_list would
// be gone while these two still refer to it. Deleting them here also takes them off the list of
// children, so they are not deleted twice.
MainWindow::~MainWindow() {
    // They follow the list, which goes before the window's children do.
    delete m_previews;
    delete m_thumbnail;
}

void MainWindow::createMenus() {
    // Every menu and item has a mnemonic, and the usual keys do the usual
    // things, so that the menus serve without a mouse.
    QMenu* files = menuBar()->addMenu(QStringLiteral("&Files"));
    files->setObjectName(QStringLiteral("filesMenu"));
    m_addFilesAction =
        files->addAction(QStringLiteral("&Add files…"), this, &MainWindow::addFilesCommand);
    m_addFilesAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    m_addFolderAction =
        files->addAction(QStringLiteral("Add &folder…"), this, &MainWindow::addFolderCommand);
    files->addSeparator();
    // The current row is read when the item is chosen, not when the menu is built, and the command
    // answers with the row that should be current afterwards. The other list commands follow the
    // same pattern.
    m_sortAction = files->addAction(QStringLiteral("&Sort now"), this, [this] {
        showListChange(SortNowCommand(m_list, m_settings.SortIncludingPath != 0,
                                      m_settings.NaturalSort != 0, m_view->currentRow()));
    });
    m_selectAllAction = files->addAction(QStringLiteral("Se&lect all"), this, [this] {
        showListChange(CheckAllCommand(m_list, true, m_view->currentRow()));
    });
    m_selectAllAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    m_deselectAllAction = files->addAction(QStringLiteral("&Deselect all"), this, [this] {
        showListChange(CheckAllCommand(m_list, false, m_view->currentRow()));
    });
    m_clearAction = files->addAction(QStringLiteral("&Clear"), this, [this] {
        showListChange(ClearCommand(m_list, m_view->currentRow()));
    });
    files->addSeparator();
    QAction* quit = files->addAction(QStringLiteral("&Quit"), this, &QWidget::close);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_addFilesAction->setObjectName(QStringLiteral("actionAddFiles"));
    m_addFolderAction->setObjectName(QStringLiteral("actionAddFolder"));
    m_sortAction->setObjectName(QStringLiteral("actionSortNow"));
    m_selectAllAction->setObjectName(QStringLiteral("actionSelectAll"));
    m_deselectAllAction->setObjectName(QStringLiteral("actionDeselectAll"));
    m_clearAction->setObjectName(QStringLiteral("actionClear"));
    quit->setObjectName(QStringLiteral("actionQuit"));

    createEditMenu();

    QMenu* options = menuBar()->addMenu(QStringLiteral("&Options"));
    options->setObjectName(QStringLiteral("optionsMenu"));
    m_stayOnTopAction = options->addAction(QStringLiteral("Stay on &top"));
    m_rememberPositionAction = options->addAction(QStringLiteral("&Remember window position"));
    m_showThumbnailAction = options->addAction(QStringLiteral("Show t&humbnail"));
    m_stayOnTopAction->setObjectName(QStringLiteral("actionStayOnTop"));
    m_rememberPositionAction->setObjectName(QStringLiteral("actionRememberWindowPosition"));
    m_showThumbnailAction->setObjectName(QStringLiteral("actionShowThumbnail"));
    for (QAction* action : {m_stayOnTopAction, m_rememberPositionAction, m_showThumbnailAction}) {
        action->setCheckable(true);
    }
    // The ticks are set before the signals are connected, so taking over the stored settings does
    // not run the handlers while the window is still being built.
    m_stayOnTopAction->setChecked(m_settings.StayOnTop != 0);
    m_rememberPositionAction->setChecked(m_settings.RememberWinPos != 0);
    m_showThumbnailAction->setChecked(m_settings.ShowThumbs != 0);
    connect(m_stayOnTopAction, &QAction::toggled, this, [this](bool on) {
        m_settings.StayOnTop = on ? 1 : 0;
        applyStayOnTop();
    });
    connect(m_rememberPositionAction, &QAction::toggled, this,
            [this](bool on) { m_settings.RememberWinPos = on ? 1 : 0; });
    connect(m_showThumbnailAction, &QAction::toggled, this, &MainWindow::setShowThumbs);
    options->addSeparator();
    QAction* more = options->addAction(QStringLiteral("&More options ..."), this, [this] {
        showOptions();
        applyStayOnTop();
        m_view->setFocus();
    });
    more->setObjectName(QStringLiteral("actionMoreOptions"));

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
    QAction* helpAction = help->addAction(QStringLiteral("&Help"), this, &MainWindow::helpCommand);
    helpAction->setObjectName(QStringLiteral("actionHelp"));
    helpAction->setShortcut(QKeySequence(Qt::Key_F1));
    helpAction->setShortcutContext(Qt::WindowShortcut);
    // The about window is modal, so the lines after it run once it is closed: the keys go back to
    // the list and the stay-on-top flag is checked again.
    QAction* about = help->addAction(QStringLiteral("&About"), this, [this] {
        ShowAbout(this);
        m_view->setFocus();
        applyStayOnTop();
    });
    about->setObjectName(QStringLiteral("actionAbout"));

    // F10 opens the first menu, as on other desktops.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this,
            [this, files] { menuBar()->setActiveAction(files->menuAction()); });
}

void MainWindow::createEditMenu() {
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("editMenu"));
    // The text stays empty here because updateEditCommands writes it, at the end of this method
    // and again at each change of the history.
    m_undoAction = edit->addAction(QString(), this, [this] {
        showListChange(UndoCommand(m_list, m_view->currentRow()));
        // Rows that an undo or redo brings back may lack their preview. This comes after
        // showListChange, so the current row is already settled when restored previews begin to
        // arrive.
        restorePreviews();
    });
    m_undoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    m_redoAction = edit->addAction(QString(), this, [this] {
        showListChange(RedoCommand(m_list, m_view->currentRow()));
        restorePreviews();
    });
    m_redoAction->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    edit->addSeparator();
    // The table is local and gone when this method returns. That is why the loop copies each
    // command into its lambda instead of referring to the entry.
    const struct {
        const char* text;
        const char* name;
        QKeyCombination keys;
        std::function<int(int)> command;
    } moves[] = {
        {"Move u&p", "actionMoveUp", Qt::ALT | Qt::Key_Up,
         [this](int row) { return MoveByOneCommand(m_list, true, row); }},
        {"Move do&wn", "actionMoveDown", Qt::ALT | Qt::Key_Down,
         [this](int row) { return MoveByOneCommand(m_list, false, row); }},
        {"Move to &top", "actionMoveToTop", Qt::ALT | Qt::Key_Home,
         [this](int row) { return MoveToEndCommand(m_list, true, row); }},
        {"Move to &bottom", "actionMoveToBottom", Qt::ALT | Qt::Key_End,
         [this](int row) { return MoveToEndCommand(m_list, false, row); }},
    };
    for (const auto& move : moves) {
        // The texts are read as UTF-8 because some of them, such as "Turn &180°" below, hold
        // characters outside ASCII.
        QAction* action =
            edit->addAction(QString::fromUtf8(move.text), this, [this, command = move.command] {
                showListChange(command(m_view->currentRow()));
            });
        action->setObjectName(QString::fromUtf8(move.name));
        action->setShortcut(QKeySequence(move.keys));
        m_moveActions.append(action);
    }
    edit->addSeparator();
    m_reverseAction = edit->addAction(QStringLiteral("Re&verse order"), this, [this] {
        showListChange(ReverseCommand(m_list, m_view->currentRow()));
    });
    edit->addSeparator();
    for (const TurnItem& turn : TurnItems()) {
        QAction* action =
            edit->addAction(QString::fromUtf8(turn.menuText), this, [this, command = turn.command] {
                showListChange(command(m_list, m_view->currentRow()));
            });
        action->setObjectName(QString::fromUtf8(turn.name));
        // Half turn and mirror have no keys of their own. Their default QKeyCombination marks
        // that, and no shortcut is set for them.
        if (turn.keys != QKeyCombination()) {
            action->setShortcut(QKeySequence(turn.keys));
        }
        m_turnActions.append(action);
    }
    m_undoAction->setObjectName(QStringLiteral("actionUndo"));
    m_redoAction->setObjectName(QStringLiteral("actionRedo"));
    m_reverseAction->setObjectName(QStringLiteral("actionReverseOrder"));
    updateEditCommands();
}

// Puts the name of the next step behind the verb: with an undo text of "Clear" the item reads
// "Undo Clear". With nothing to undo it is the bare word, disabled. It needs both actions to exist
// already, so createEditMenu calls it last.
void MainWindow::updateEditCommands() {
    const ListHistory& history = m_list.history();
    m_undoAction->setText(QStringLiteral("&Undo") +
                          (history.canUndo() ? QLatin1Char(' ') + history.undoText() : QString()));
    m_redoAction->setText(QStringLiteral("&Redo") +
                          (history.canRedo() ? QLatin1Char(' ') + history.redoText() : QString()));
    m_undoAction->setEnabled(history.canUndo());
    m_redoAction->setEnabled(history.canRedo());
}

void MainWindow::restorePreviews() {
    // Files added without probing have no preview to come back.
    if (m_settings.Preprocessing != 0) {
        m_previews->restoreMissing(ThumbnailSize(m_settings.ThumbSize),
                                   m_settings.ApplyOrientation != 0);
    }
}

// The common ending of the list commands. The current row is set first because UpdateListCommands
// shows the thumbnail of whatever row the view has as current. A negative row means that none is
// left, so there is nothing to scroll to. The focus returns to the list so that the keyboard goes
// on working there.
void MainWindow::showListChange(int row) {
    m_view->setCurrentRow(row);
    if (row >= 0) {
        m_view->scrollTo(m_list.index(row, FileList::NameColumn));
    }
    m_view->setFocus();
    UpdateListCommands();
    UpdateStatusBar();
}

// Tries the folder of the last addition, then the pictures folder, then the home folder. The first
// two are checked on disk, since a remembered folder may have been removed or its drive unmounted
// meanwhile.
QString MainWindow::addStartFolder() const {
    if (!m_lastAddFolder.isEmpty() && QFileInfo(m_lastAddFolder).isDir()) {
        return m_lastAddFolder;
    }
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir()) {
        return pictures;
    }
    return QDir::homePath();
}

// Asks for one folder or for any number of files, and returns an empty list when the dialog is
// cancelled. It changes nothing in the file list itself.
QStringList MainWindow::askPathsToAdd(bool folder) {
    QFileDialog dialog(this, folder ? QStringLiteral("Add folder") : QStringLiteral("Add files"),
                       addStartFolder());
    dialog.setObjectName(folder ? QStringLiteral("addFolderDialog")
                                : QStringLiteral("addFilesDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (folder) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog.setFileMode(QFileDialog::ExistingFiles);
        // The list takes whatever the imaging platform reads, whatever the
        // extension; the filter only spares the user a long folder.
        dialog.setNameFilters(
            {QStringLiteral("Images (*.jpg *.jpeg *.jpe *.jfif *.png *.bmp "
                            "*.dib *.tif *.tiff *.gif *.heic *.heif *.avif *.webp)"),
             QStringLiteral("All files (*)")});
    }
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    return dialog.selectedFiles();
}

void MainWindow::addFilesCommand() {
    // A cancelled dialog must stop here: even with no paths, addDroppedPaths would commit a change
    // and replace the suggested PDF name.
    if (const QStringList paths = askPathsToAdd(false); !paths.isEmpty()) {
        addDroppedPaths(paths);
    }
}

void MainWindow::addFolderCommand() {
    if (const QStringList paths = askPathsToAdd(true); !paths.isEmpty()) {
        addDroppedPaths(paths);
    }
}

// True while a batch of files must not start: the window is disabled by a running drop or build, a
// modal dialog or a menu is open, or the user is dragging rows in the list.
bool MainWindow::busy() const {
    return !isEnabled() || QApplication::activeModalWidget() != nullptr ||
           QApplication::activePopupWidget() != nullptr || m_view->dragLabel() != nullptr;
}

// Each call stays a batch of its own, and so becomes one step for undo. The work is queued on the
// event loop, so the caller gets control back before any file is read.
void MainWindow::openPaths(const QStringList& paths) {
    if (paths.isEmpty()) {
        return;
    }
    m_pendingPaths.append(paths);
    QMetaObject::invokeMethod(this, &MainWindow::addPendingPaths, Qt::QueuedConnection);
}

void MainWindow::addPendingPaths() {
    // More than one call can be waiting. Two quick calls of openPaths queue two of these, and the
    // first adds a third because a batch remains; the second takes that batch and the third finds
    // nothing.
    if (m_pendingPaths.isEmpty()) {
        return;
    }
    if (busy()) {
        // Tries again after 200 ms. Starting a timer that already runs only restarts it, so
        // waiting calls do not pile up.
        m_pendingTimer->start();
        return;
    }
    // The batch leaves the queue before the adding starts. Events handled during a long addition
    // therefore cannot add the same batch again.
    addDroppedPaths(m_pendingPaths.takeFirst());
    if (!m_pendingPaths.isEmpty()) {
        QMetaObject::invokeMethod(this, &MainWindow::addPendingPaths, Qt::QueuedConnection);
    }
}

void MainWindow::helpCommand() {
    ShowHelp(m_messages, QString(), m_helpOpener);
}

// Reached from the menu, from the thumbnail's own closing and from showSettings. setChecked emits
// toggled only on a real change, so the call it causes back into this method finds the tick
// already right and goes no deeper.
void MainWindow::setShowThumbs(bool on) {
    m_settings.ShowThumbs = on ? 1 : 0;
    m_showThumbnailAction->setChecked(on);
    if (!on) {
        m_thumbnail->CloseThumbnailWindow();
        return;
    }
    if (m_view->currentRow() >= 0) {
        m_thumbnail->ShowThumbnail(m_view->currentRow());
        m_view->setFocus();
    }
}

void MainWindow::UpdateStatusBar() {
    // Cleared at each redraw, whoever asked for it, so the timer does not repeat a redraw that has
    // already caught up with the list.
    m_statusBarStale = false;
    m_statusBar->UpdateStatusBar(m_settings, m_list.count(), m_list.totalBytes());
}

// Limits the redraws while files pour in. A change at 0 ms is drawn at once and starts the timer;
// changes at 30 and 60 ms only mark the bar stale; at 100 ms it is drawn once for both. If nothing
// follows, the timer stops at 200 ms, with the last totals on show.
void MainWindow::followListTotals() {
    if (m_statusBarTimer->isActive()) {
        m_statusBarStale = true;
        return;
    }
    UpdateStatusBar();
    m_statusBarTimer->start();
}

// To be called after each change in the number of rows or in the current row. An empty list
// disables what needs rows, and the thumbnail closes when there is no current row to show.
void MainWindow::UpdateListCommands() {
    const bool hasRows = m_list.count() > 0;
    m_buildButton->setEnabled(hasRows);
    for (QAction* action :
         {m_clearAction, m_sortAction, m_selectAllAction, m_deselectAllAction, m_reverseAction}) {
        action->setEnabled(hasRows);
    }
    for (QAction* action : m_moveActions + m_turnActions) {
        action->setEnabled(hasRows);
    }
    if (hasRows && m_view->currentRow() >= 0) {
        m_thumbnail->ShowThumbnail(m_view->currentRow());
    } else {
        m_thumbnail->CloseThumbnailWindow();
    }
}

void MainWindow::updateNote() {
    m_note->setText(m_settings.JpgNoRecompression != 0 ? QStringLiteral("JPG storing is enabled")
                                                       : QString());
}

void MainWindow::applyStayOnTop() {
    const bool onTop = m_settings.StayOnTop != 0;
    // The flag is touched only on a real change, because Qt hides a visible window when its flags
    // are set. show() brings it back, but a window not yet shown stays hidden.
    if (onTop != windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
        const bool wasVisible = isVisible();
        setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
        if (wasVisible) {
            show();
        }
    }
}

// Returns the panel's result, and buildCommand gives up the build when that is 0. The settings are
// shown again whatever the result; the thumbnail is refreshed only for 1.
int MainWindow::showOptions() {
    const int row = m_view->currentRow();
    // F1 there fails as visibly as it does here.
    const int result =
        ShowSettingsPanel(this, m_settings, m_list.count() > 0, [this](const QString& topic) {
            ShowHelp(m_messages, topic, m_helpOpener);
        });
    showSettings();
    // Rows shown anew keep the current one.
    m_view->setCurrentRow(row);
    if (result == 1 && m_settings.ShowThumbs != 0) {
        // The box, the background or the docking may have changed.
        m_thumbnail->forgetShownPreview();
        if (m_view->currentRow() >= 0) {
            m_thumbnail->ShowThumbnail(m_view->currentRow());
        }
        m_thumbnail->PlaceThumbnailWindow();
    }
    m_view->viewport()->update();
    return result;
}

// Carries the settings over to the list columns, the menu, the note and the status bar. It runs at
// the start and after the options panel.
void MainWindow::showSettings() {
    m_list.setShowFullPath(m_settings.ShowFullPath != 0);
    m_list.setShowSizeCondensed(m_settings.ShowSizeCondensed != 0);
    // The thumbnail shows the previews made while probing files.
    m_showThumbnailAction->setEnabled(m_settings.Preprocessing != 0);
    // When the panel changed ShowThumbs, this emits toggled, and setShowThumbs then opens or
    // closes the thumbnail. At the start the tick already matches, so nothing happens.
    m_showThumbnailAction->setChecked(m_settings.ShowThumbs != 0);
    updateNote();
    UpdateStatusBar();
}

// The single way into the list for dropped, chosen and passed paths. The thumbnail closes first,
// the change is recorded from before the first file to after the last, and the view then takes the
// row that HandleDroppedPaths reports.
void MainWindow::addDroppedPaths(const QStringList& paths) {
    if (!paths.isEmpty()) {
        // The list changes in bulk.
        m_thumbnail->CloseThumbnailWindow();
        // The parent of the first path is kept: after adding the folder "/data/trip" the next
        // dialog starts in "/data", where its neighbours can be seen.
        m_lastAddFolder = QFileInfo(paths.front()).absolutePath();
    }
    AddingFilesWindow window(this);
    // The whole drop is one step, with the clearing before it and the sort
    // after it.
    ListChange change(m_list, m_view->currentRow());
    const DropResult result = HandleDroppedPaths(paths, m_list, m_settings, window, m_messages);
    // When no file was added, a clearing of the list is what the step can still contain, so it
    // carries that name.
    change.commit(result.added > 0 ? QStringLiteral("Add ") + FilesText(result.added)
                                   : QStringLiteral("Clear"),
                  result.currentRow);
    // Kept until the next addition replaces it; buildCommand offers it as the file name.
    m_suggestedPdfName = result.suggestedPdfName;
    UpdateListCommands();
    m_view->setCurrentRow(result.currentRow);
    m_view->setFocus();
    UpdateStatusBar();
}

// `row` must be a row of the list, since its name is read when nothing is checked. The texts name
// what will be affected: with three checked rows an item reads "Move selected items (3) up",
// otherwise it names the file under the pointer.
void MainWindow::showContextMenu(int row, const QPoint& globalPosition) {
    const int checked = m_list.CountCheckedItems();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("listContextMenu"));
    const QString subject =
        checked > 0 ? QStringLiteral("selected items (") + QString::number(checked) + ")"
                    : m_list.at(row).name;
    const struct {
        const char* where;
        const char* keys;
        std::function<int(int)> command;
    } moves[] = {
        {" to TOP", "\t[Alt+Home]", [this](int at) { return MoveToEndCommand(m_list, true, at); }},
        {" up", "\t[Alt+Up]", [this](int at) { return MoveByOneCommand(m_list, true, at); }},
        {" down", "\t[Alt+Down]", [this](int at) { return MoveByOneCommand(m_list, false, at); }},
        {" to BOTTOM", "\t[Alt+End]",
         [this](int at) { return MoveToEndCommand(m_list, false, at); }},
    };
    for (const auto& move : moves) {
        // The keys follow a tab, so the menu sets them in its shortcut column. They are text and
        // not real shortcuts, which would otherwise clash with those of the Edit menu.
        menu.addAction(QStringLiteral("Move ") + subject + QString::fromUtf8(move.where) +
                           QString::fromUtf8(move.keys),
                       this, [this, command = move.command] {
                           showListChange(command(m_view->currentRow()));
                       });
    }
    menu.addSeparator();
    for (const TurnItem& turn : TurnItems()) {
        menu.addAction(QString::fromUtf8(turn.contextText).arg(subject) +
                           QString::fromUtf8(turn.contextKeys),
                       this, [this, command = turn.command] {
                           showListChange(command(m_list, m_view->currentRow()));
                       });
    }
    menu.addSeparator();
    menu.addAction(QStringLiteral("Remove ") + subject + QStringLiteral("\t[Del]"), this,
                   &MainWindow::removeCommand);
    // Has no handler: choosing it just dismisses the menu.
    menu.addAction(QStringLiteral("Close"));
    // The commands read the current row when they are chosen, so the clicked row must become
    // current before the menu runs. exec() returns once the menu is closed, which lets it live on
    // the stack.
    m_view->setCurrentRow(row);
    menu.exec(globalPosition);
}

void MainWindow::removeCommand() {
    const int current = m_view->currentRow();
    // The Delete key works in the whole window, so it can arrive with no current row.
    if (current < 0) {
        return;
    }
    // With checked rows the removal can take out several at once. The thumbnail closes beforehand,
    // and showListChange opens it again if a current row remains.
    if (m_list.CountCheckedItems() > 0) {
        m_thumbnail->CloseThumbnailWindow();
    }
    showListChange(RemoveCommand(m_list, current));
}

// Compares each folder with that of the first file and stops at the first difference. The
// comparison is by text, so two spellings of one folder count as different. An empty list gives
// true, which is why AskPdfFileName checks the count first.
bool MainWindow::AllFilesInOneDirectory() const {
    const std::vector<FileItem>& items = m_list.items();
    for (const FileItem& item : items) {
        if (DirectoryOf(item.path) != DirectoryOf(items.front().path)) {
            return false;
        }
    }
    return true;
}

// Adds ".pdf" only under the PDF filter and only to a name without an extension: "report" becomes
// "report.pdf", "report.txt" stays. An empty path means the dialog was cancelled and must stay
// empty, because buildCommand tests for that.
QString MainWindow::WithPdfExtension(const QString& path, bool pdfFilter) {
    if (path.isEmpty() || !pdfFilter || !FileExtension(path).isEmpty()) {
        return path;
    }
    return path + QStringLiteral(".pdf");
}

// Later choices of the start folder override earlier ones: the desktop, then the last directory if
// it still exists, then the common folder of the listed files. The suggested name is joined on
// directly, so the folder text has to end in a separator.
QString MainWindow::AskPdfFileName(const QString& suggested) {
    QString start = AppendBackslash(platform::DesktopFolder());
    if (m_settings.RememberLastDirectory != 0 && !m_settings.LastDirectory.isEmpty() &&
        IsExistingDirectory(m_settings.LastDirectory)) {
        start = AppendBackslash(m_settings.LastDirectory);
    }
    if (m_settings.SaveSameDirAsFiles != 0 && m_list.count() > 0 && AllFilesInOneDirectory()) {
        start = AppendBackslash(DirectoryOf(m_list.at(0).path));
    }
    bool pdfFilter = true;
    const QString chosen = m_fileNamePrompt(start + suggested, pdfFilter);
    return WithPdfExtension(chosen, pdfFilter);
}

// Returns true when the build may go on. No question is put for a name that does not exist or that
// belongs to a folder, because there is no file to replace.
bool MainWindow::AskOverwrite(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() || info.isDir()) {
        return true;
    }
    return m_messages.ShowMessage(QStringLiteral("Do you want to overwrite the existing file ?"),
                                  MessageIcon::Question,
                                  MessageButtons::YesNo) == MessageAnswer::Yes;
}

void MainWindow::buildCommand() {
    if (m_list.count() == 0) {
        return;
    }
    // Options come before the file name, because they include the settings that choose the
    // dialog's start folder.
    if (m_settings.ShowOptions != 0 && showOptions() == 0) {
        return;
    }
    QString name;
    BuildOutcome outcome;
    // The loop asks for a name until a build gets past creating its file or the user cancels. Both
    // a refused overwrite and a refused output lead back to the file dialog with the same
    // suggestion.
    for (;;) {
        name = AskPdfFileName(m_suggestedPdfName);
        if (name.isEmpty()) {
            return;
        }
        if (m_settings.Confirmations != 0 && !AskOverwrite(name)) {
            continue;
        }
        // Made inside the loop, so the progress window of a refused attempt is gone before the
        // file dialog opens again.
        BuildProgressWindow progress(this);
        outcome = RunBuildCommand(m_settings, m_list.items(), name, progress, m_messages);
        // A file that cannot be created there was refused before the first
        // page: the user chooses another name.
        if (!outcome.outputRefused) {
            break;
        }
    }
    // Must come before setFocus: a widget in a disabled window cannot take the focus.
    setEnabled(true);
    m_view->setFocus();
    if (outcome.pdfWritten) {
        // The name may be relative, while a file URL needs the full path, hence the absolute forms
        // below.
        const QFileInfo pdf(name);
        if (m_settings.OpenPdf != 0) {
            m_urlOpener(QUrl::fromLocalFile(pdf.absoluteFilePath()));
        }
        if (m_settings.OpenDir != 0) {
            m_urlOpener(QUrl::fromLocalFile(pdf.absolutePath()));
        }
    }
}

bool MainWindow::ConfirmQuit() {
    if (m_settings.Confirmations == 0) {
        return true;
    }
    return m_messages.ShowMessage(QStringLiteral("Do you really want to quit ?"),
                                  MessageIcon::Question,
                                  MessageButtons::YesNo) == MessageAnswer::Yes;
}

// The position is that of the frame and the size that of the inner area, because move() and
// resize() take exactly these. Saving the inner position instead would shift the window by the
// height of its title bar at each start.
WindowGeometry MainWindow::windowGeometry() const {
    WindowGeometry geometry;
    const QRect frame = frameGeometry();
    geometry.current = {frame.x(), frame.y(), width(), height()};
    geometry.minimised = isMinimized();
    geometry.restoreBounds = m_restoreBounds;
    return geometry;
}

// A minimised window has to be restored first, since raising or activating it does not bring it
// back to its normal size. show() covers a window that is hidden.
void MainWindow::bringToFront() {
    if (isMinimized()) {
        showNormal();
    }
    show();
    raise();
    activateWindow();
}

// Called after each move and resize. Sizes reported while the window is minimised or hidden are
// ignored, so the last bounds the user saw remain.
void MainWindow::rememberNormalBounds() {
    if (!isMinimized() && isVisible()) {
        m_normalBounds = windowGeometry().current;
    }
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    rememberNormalBounds();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    rememberNormalBounds();
}

void MainWindow::wheelEvent(QWheelEvent* event) {
    // The wheel anywhere in the window, the "Build PDF" button included,
    // scrolls the list.
    if (event->angleDelta().y() != 0) {
        // Wheel events that a child widget does not use travel up to the window, which is how they
        // get here. Purely horizontal movement has a zero y and goes to the base class.
        m_view->scrollByWheel(event->angleDelta().y());
        event->accept();
        return;
    }
    QMainWindow::wheelEvent(event);
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        // The geometry it had before it was minimised is the one to keep.
        m_restoreBounds = m_normalBounds;
    }
    QMainWindow::changeEvent(event);
}

// Closing runs in a fixed order: refuse while disabled, ask, save, accept. Settings that cannot be
// saved bring a warning but do not keep the window open.
void MainWindow::closeEvent(QCloseEvent* event) {
    // While a drop or a build runs the window is disabled; it cannot be left
    // in the middle of one.
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    if (!m_quitConfirmed && !ConfirmQuit()) {
        event->ignore();
        return;
    }
    // Remembered so that a further close event does not put the question again.
    m_quitConfirmed = true;
    QString reason;
    // The geometry is read here, while the window still exists, and includes the bounds kept from
    // before it was minimised.
    if (!SaveSettings(m_settings, windowGeometry(), &reason)) {
        m_messages.ShowMessage(QStringLiteral("Unable to save settings on exit."),
                               MessageIcon::Warning, MessageButtons::Ok);
    }
    event->accept();
}
