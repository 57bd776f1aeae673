#include "filelist/AddingFiles.h"

#include "filelist/DroppedFiles.h"
#include "filelist/FileList.h"
#include "filelist/NumberFormat.h"
#include "imaging/ExifOrientation.h"
#include "imaging/ImagePreparation.h"
#include "imaging/JpegStructure.h"
#include "imaging/PngPassThrough.h"
#include "imaging/UprightImage.h"
#include "platform/Memory.h"
#include "platform/UserMessages.h"

#include <QFileInfo>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <deque>

void AddingFilesUi::TrimWorkingSet() {
    platform::TrimWorkingSet();
}

void AddingFilesUi::WaitForProbe() {
    QThread::msleep(1);
}

namespace {

int64_t FileSize(const QString& path) {
    const QFileInfo info(path);
    return info.exists() ? info.size() : -1;
}

QString UnexpectedStatus(int status) {
    return QStringLiteral("GDI+ unexpected error -> ") + QString::number(status);
}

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

ProbeResult ProbeFile(FileItem item, int box, bool applyOrientation, bool makePreview) {
    using namespace imaging;
    ProbeResult result;
    item.size = FileSize(item.path);
    if (item.size < 0) {
        result.item = std::move(item);
        return result;
    }
    ImageBitmap bitmap;
    int status = LoadImageFile(item.path.toStdString(), bitmap);
    // An image too large to decode is as unusable as one that is not an
    // image: it is skipped rather than taken for a fault of the program.
    if (status == IMAGING_UNKNOWN_FORMAT || status == IMAGING_INVALID_PARAMETER ||
        status == IMAGING_OUT_OF_MEMORY) {
        result.item = std::move(item);
        return result;
    }
    if (status != IMAGING_OK) {
        result.unexpectedStatus = status;
        result.site = 1139;
        result.item = std::move(item);
        return result;
    }
    const int orientation = applyOrientation ? bitmap.orientation() : 1;
    const bool sideways = IsSideways(orientation);
    item.width = sideways ? bitmap.height() : bitmap.width();
    item.height = sideways ? bitmap.width() : bitmap.height();

    if (!makePreview) {
        // The pixels are decoded at the build, which skips a file whose pixels
        // are damaged; a file cut short is found here from its structure (the
        // header read did so for BMP, GIF and TIFF), and a JPEG that goes in
        // unchanged is never decoded at all.
        bool whole = true;
        if (bitmap.format() == ImageFormat::Jpeg) {
            whole = IsWholeJpegFile(item.path);
        } else if (bitmap.format() == ImageFormat::Png) {
            whole = IsWholePngFile(item.path);
        }
        result.usable = whole ? 1 : 0;
        result.item = std::move(item);
        return result;
    }

    QImage preview;
    status = DrawImage24(bitmap, preview, box);
    bitmap.release();
    if (status == IMAGING_OK && orientation != 1) {
        preview = UprightImage(preview, orientation);
        status = preview.isNull() ? IMAGING_OUT_OF_MEMORY : IMAGING_OK;
    }
    if (status == IMAGING_OK) {
        item.preview = std::move(preview);
        result.usable = 1;
    } else if (status != IMAGING_PLATFORM_ERROR && status != IMAGING_OUT_OF_MEMORY) {
        result.unexpectedStatus = status;
        result.site = 1158;
    }
    result.item = std::move(item);
    return result;
}

namespace {

// Reports a status of the probe that must not happen; 1 when the file can be used.
int ReportProbe(const ProbeResult& result, UserMessages& messages) {
    if (result.site != 0) {
        FatalErrorIfZero(messages, 0, "ProcessFile", UnexpectedStatus(result.unexpectedStatus),
                         result.site);
        return 0;
    }
    return result.usable;
}

} // namespace

int ProcessFile(FileItem& item, int box, bool applyOrientation, UserMessages& messages,
                bool makePreview) {
    ProbeResult result = ProbeFile(std::move(item), box, applyOrientation, makePreview);
    item = std::move(result.item);
    return ReportProbe(result, messages);
}

int AddFilesDropped(const QStringList& paths, FileList& list, AddingFilesUi& ui,
                    UserMessages& messages, bool& cancelled) {
    int added = 0;
    const AddingPoll end =
        RunAdding(paths, ui, messages, "AddFilesDropped", 1224, [&](const QString& path) {
            FileItem item;
            item.id = list.addedCount() + added;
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
                        bool& cancelled) {
    // The files are probed a few at a time ahead of the one being added, on
    // worker threads, and added strictly in order: a folder of large photos
    // goes in several times faster, and a stop still takes effect after the
    // file in hand. One probe per core: most hold a reduced decode or only a
    // header.
    QThreadPool pool;
    pool.setMaxThreadCount(std::max(QThread::idealThreadCount(), 1));
    const bool makePreviews = ui.WantsPreviews();
    const qsizetype lookahead = 2 * pool.maxThreadCount();
    std::deque<QFuture<ProbeResult>> probes;
    qsizetype nextToProbe = 0;

    int added = 0;
    skipped.clear();
    const AddingPoll end =
        RunAdding(paths, ui, messages, "ProcessFilesDropped", 1333, [&](const QString& path) {
            while (nextToProbe < paths.size() && qsizetype(probes.size()) < lookahead) {
                FileItem item;
                item.path = paths[nextToProbe++];
                item.name = FileNamePart(item.path);
                probes.push_back(QtConcurrent::run(&pool, ProbeFile, std::move(item), box,
                                                   applyOrientation, makePreviews));
            }
            while (!probes.front().isFinished()) {
                ui.WaitForProbe();
            }
            ProbeResult result = probes.front().result();
            probes.pop_front();
            Q_ASSERT(result.item.path == path);
            if (ReportProbe(result, messages) == 1) {
                result.item.id = list.addedCount() + added;
                list.AddItemToList(result.item);
                ++added;
            } else {
                skipped.append(path);
            }
        });
    // Probes made ahead of a stop are dropped unseen.
    pool.clear();
    pool.waitForDone();
    // Closing the window stops the run too, but only Cancel hides the skipped files.
    cancelled = end == AddingPoll::Cancelled;
    return added;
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
                                           result.skipped, result.cancelled);
    } else {
        result.added = AddFilesDropped(expansion.paths, list, ui, messages, result.cancelled);
    }
    // Names the program cannot use are reported with the other skipped files.
    result.skipped += expansion.unusableNames;

    if (result.added > 0 && settings.SortAfterDrop != 0) {
        list.SortFileList(settings.SortIncludingPath != 0, settings.NaturalSort != 0);
    }
    if (settings.Preprocessing != 0) {
        ui.TrimWorkingSet();
    }

    if (result.added > 0) {
        list.addToAddedCount(result.added);
        if (!result.skipped.isEmpty() && !result.cancelled) {
            ui.ShowSkippedFiles(result.skipped);
        }
        result.currentRow = 0;
    } else {
        messages.ShowMessage(QStringLiteral("No files added, format not supported."),
                             MessageIcon::Warning, MessageButtons::Ok);
        result.currentRow = list.count() > 0 ? 0 : -1;
    }
    return result;
}
