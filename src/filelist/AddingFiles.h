#pragma once

#include "filelist/FileItem.h"
#include "filelist/FileProbe.h"
#include "settings/Settings.h"

#include <QString>
#include <QStringList>

class FileList;
class UserMessages;

// How a poll of the adding window ended.
enum class AddingPoll {
    Continue,
    Closed,    // the close box: stops, but the skipped files are still shown
    Cancelled, // the Cancel button
};

// What the drop handling shows while it adds files: the progress window and
// the skipped-files window in the program, the terminal in the command line.
class AddingFilesUi {
  public:
    virtual ~AddingFilesUi() = default;

    // Shows the window titled `title` with a bar for pathCount files and
    // disables the main window. False when the window cannot open.
    virtual bool OpenAddingWindow(const QString& title, int pathCount) = 0;
    // processedCount files of the drop are done.
    virtual void SetAddingProgress(int processedCount) = 0;
    // Services pending events between two files.
    virtual AddingPoll PollAdding() = 0;
    virtual void CloseAddingWindow() = 0;
    // The files of a drop that could not be used.
    virtual void ShowSkippedFiles(const QStringList& paths) = 0;
    // The same with the reason for each file that was not skipped for its
    // format (notes[i] for paths[i]; empty where the format is the reason).
    // Shows the paths alone unless overridden.
    virtual void ShowSkippedFilesWithNotes(const QStringList& paths, const QStringList& notes);
    virtual void TrimWorkingSet();
    // Called every few milliseconds while the next file is still being
    // probed (the drop waits for it in between); the window keeps itself
    // painted here. A stop asked for meanwhile is seen at the next poll.
    virtual void WaitForProbe();
    // Whether the files get previews: only where a window can show them. A
    // probe without one reads the file's header alone (and walks a JPEG's
    // structure), never its pixels.
    virtual bool WantsPreviews() const { return true; }
};

struct DropResult {
    int added = 0;
    bool cancelled = false;
    // The PDF name to offer for the files of this drop; empty for none.
    QString suggestedPdfName;
    // The files that could not be used, in the order they were met.
    QStringList skipped;
    // Why each of them was skipped when its format was not the reason (not
    // enough memory, an unreadable folder, a name that is no text), in the
    // same order; empty texts elsewhere.
    QStringList skipNotes;
    // The row to make current: 0, or -1 when nothing was added.
    int currentRow = -1;
};

// Adds every path unprobed. Stops early when the window is closed or Cancel is
// pressed; the file in hand stays.
int AddFilesDropped(const QStringList& paths, FileList& list, AddingFilesUi& ui,
                    UserMessages& messages, bool& cancelled);

// Probes every path and adds those that are images; the others go to skipped,
// with their notes in skipNotes when given. The probes run a few at a time on
// threads of their own, as many as the memory available holds; the calling
// thread only adds what they made.
int ProcessFilesDropped(const QStringList& paths, FileList& list, int box, bool applyOrientation,
                        AddingFilesUi& ui, UserMessages& messages, QStringList& skipped,
                        bool& cancelled, QStringList* skipNotes = nullptr);

// The whole handling of one drop of `droppedText` (paths separated by line
// feeds) onto the list, by the settings in force.
DropResult HandleDrop(const QString& droppedText, FileList& list, const Settings& settings,
                      AddingFilesUi& ui, UserMessages& messages);
DropResult HandleDroppedPaths(const QStringList& droppedPaths, FileList& list,
                              const Settings& settings, AddingFilesUi& ui, UserMessages& messages);
