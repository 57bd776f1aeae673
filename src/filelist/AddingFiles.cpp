#include "filelist/AddingFiles.h"

#include "filelist/DroppedFiles.h"
#include "filelist/FileList.h"
#include "filelist/NumberFormat.h"
#include "filelist/ProbeQueue.h"
#include "platform/Memory.h"
#include "platform/UserMessages.h"

#include <algorithm>

void AddingFilesUi::TrimWorkingSet() {
    platform::TrimWorkingSet();
}

void AddingFilesUi::WaitForProbe() {}

namespace {

// Opens the window, adds the paths one by one while servicing the window
// between them, and closes it. Returns how the run ended.
template <typename AddOne>
AddingPoll RunAdding(const QStringList& paths, AddingFilesUi& ui, UserMessages& messages,
                     const char* procedure, int openSite, AddOne addOne) {
    const QString title = QStringLiteral("Processing ") + FormatThousands(paths.size()) +
                          QStringLiteral(" files ...");
    if (!ui.OpenAddingWindow(title, static_cast<int>(paths.size()))) {
        FatalErrorIfZero(messages, 0, procedure,
                         QStringLiteral("Open window failed For #WIN_PROCESS."), openSite);
        return AddingPoll::Closed;
    }
    AddingPoll poll = AddingPoll::Continue;
    for (int k = 0; k < paths.size() && poll == AddingPoll::Continue; ++k) {
        addOne(paths[k]);
        ui.SetAddingProgress(k + 1);
        poll = ui.PollAdding();
    }
    ui.SetAddingProgress(static_cast<int>(paths.size()));
    ui.CloseAddingWindow();
    return poll;
}

} // namespace

int AddFilesDropped(const QStringList& paths, FileList& list, AddingFilesUi& ui,
                    UserMessages& messages, bool& cancelled) {
    int added = 0;
    const AddingPoll end =
        RunAdding(paths, ui, messages, "AddFilesDropped", 1224, [&](const QString& path) {
            FileItem item;
            item.id = list.nextId() + added;
            item.path = path;
            item.name = FileNamePart(path);
            item.size = FileSize(path);
            list.AddItemToList(item);
            ++added;
        });
    cancelled = end == AddingPoll::Cancelled;
    return added;
}

int ProcessFilesDropped(const QStringList& paths, FileList& list, int box, bool applyOrientation,
                        AddingFilesUi& ui, UserMessages& messages, QStringList& skipped,
                        bool& cancelled, QStringList* skipNotes) {
    // The files are probed a few at a time ahead of the one being added, and
    // added strictly in order: a folder of large photos goes in several times
    // faster, and a stop still takes effect after the file in hand. Probes
    // made ahead of a stop are finished and dropped unseen.
    ProbeQueue probes(paths, box, applyOrientation, ui.WantsPreviews());
    int added = 0;
    qsizetype k = 0;
    skipped.clear();
    if (skipNotes) {
        skipNotes->clear();
    }
    const AddingPoll end =
        RunAdding(paths, ui, messages, "ProcessFilesDropped", 1333, [&](const QString& path) {
            ProbeResult result = probes.take(k++, ui);
            if (ReportProbe(result, messages) == 1) {
                result.item.id = list.nextId() + added;
                list.AddItemToList(result.item);
                ++added;
            } else {
                skipped.append(path);
                if (skipNotes) {
                    skipNotes->append(result.note);
                }
            }
        });
    // Closing the window stops the run too, but only Cancel hides the skipped files.
    cancelled = end == AddingPoll::Cancelled;
    return added;
}

namespace {

// The warning when nothing was added. A file refused for another reason than
// its format (memory, a folder that cannot be read) is named with its reason,
// so that a valid image is not reported as unsupported.
QString NothingAddedText(const QStringList& skipped, const QStringList& notes) {
    if (std::all_of(notes.begin(), notes.end(),
                    [](const QString& note) { return note.isEmpty(); })) {
        return QStringLiteral("No files added, format not supported.");
    }
    constexpr qsizetype kMostNamed = 20;
    QString text = QStringLiteral("No files added.\r\n");
    for (qsizetype i = 0; i < skipped.size() && i < kMostNamed; ++i) {
        const QString note = i < notes.size() ? notes[i] : QString();
        text += QStringLiteral("\r\n") + skipped[i] + QStringLiteral(": ") +
                (note.isEmpty() ? QStringLiteral("format not supported") : note);
    }
    if (skipped.size() > kMostNamed) {
        text += QStringLiteral("\r\n...");
    }
    return text;
}

} // namespace

void AddingFilesUi::ShowSkippedFilesWithNotes(const QStringList& paths, const QStringList&) {
    ShowSkippedFiles(paths);
}

DropResult HandleDrop(const QString& droppedText, FileList& list, const Settings& settings,
                      AddingFilesUi& ui, UserMessages& messages) {
    return HandleDroppedPaths(SplitDroppedText(droppedText), list, settings, ui, messages);
}

DropResult HandleDroppedPaths(const QStringList& droppedPaths, FileList& list,
                              const Settings& settings, AddingFilesUi& ui, UserMessages& messages) {
    DropResult result;
    if (droppedPaths.isEmpty()) {
        return result;
    }
    if (settings.ClearBeforeDrop != 0) {
        list.ClearFileList();
    }
    result.suggestedPdfName = SuggestedPdfName(droppedPaths, list.addedCount());
    const FolderExpansion expansion = ExpandFolders(droppedPaths, settings.EnableSubFolders != 0);

    if (settings.Preprocessing != 0) {
        result.added = ProcessFilesDropped(expansion.paths, list, ThumbnailSize(settings.ThumbSize),
                                           settings.ApplyOrientation != 0, ui, messages,
                                           result.skipped, result.cancelled, &result.skipNotes);
    } else {
        result.added = AddFilesDropped(expansion.paths, list, ui, messages, result.cancelled);
    }
    // Names and folders the program cannot use are reported with the other
    // skipped files.
    result.skipped += expansion.unusableNames;
    result.skipNotes += expansion.unusableNotes;

    if (result.added > 0 && settings.SortAfterDrop != 0) {
        list.SortFileList(settings.SortIncludingPath != 0, settings.NaturalSort != 0);
    }
    if (settings.Preprocessing != 0) {
        ui.TrimWorkingSet();
    }

    if (result.added > 0) {
        list.addToAddedCount(result.added);
        if (!result.skipped.isEmpty() && !result.cancelled) {
            ui.ShowSkippedFilesWithNotes(result.skipped, result.skipNotes);
        }
        result.currentRow = 0;
    } else {
        messages.ShowMessage(NothingAddedText(result.skipped, result.skipNotes),
                             MessageIcon::Warning, MessageButtons::Ok);
        result.currentRow = list.count() > 0 ? 0 : -1;
    }
    return result;
}
