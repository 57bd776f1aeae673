#include "filelist/AddingFiles.h"

#include "filelist/DroppedFiles.h"
#include "filelist/FileList.h"
#include "filelist/NumberFormat.h"
#include "imaging/ExifOrientation.h"
#include "imaging/ImageFileOpen.h"
#include "imaging/ImagePreparation.h"
#include "imaging/JpegStructure.h"
#include "imaging/MemoryBudget.h"
#include "imaging/PngPassThrough.h"
#include "imaging/UprightImage.h"
#include "platform/BackgroundTask.h"
#include "platform/Memory.h"
#include "platform/UserMessages.h"

#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <deque>
#include <memory>
#include <optional>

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

QString NotEnoughMemoryNote() {
    return QStringLiteral("not enough memory to open it");
}

namespace {

// A probe in two halves: the file's size and header, read quickly where the
// probe is asked for, and the pixels of the preview, which may take long and
// much memory and so run on a thread of their own. Without a preview the
// second half walks the file's structure instead of decoding it.
struct ProbeStart {
    ProbeResult result;
    imaging::ImageBitmap bitmap;
    bool needsPixels = false;
    bool makePreview = true;
    int64_t bytes = 0;   // what decoding the preview takes
    int orientation = 1; // the preview is turned by it
};

ProbeStart StartProbe(FileItem item, int box, bool applyOrientation, bool makePreview) {
    using namespace imaging;
    ProbeStart start;
    ProbeResult& result = start.result;
    item.size = FileSize(item.path);
    if (item.size < 0) {
        result.item = std::move(item);
        return start;
    }
    const int status = LoadImageFile(item.path.toStdString(), start.bitmap);
    if (status == IMAGING_INVALID_PARAMETER) {
        // Not a regular file, or one that cannot be read: say which.
        result.note = FileOpenProblemText(item.path);
    } else if (status == IMAGING_OUT_OF_MEMORY) {
        result.note = NotEnoughMemoryNote();
    } else if (status != IMAGING_OK && status != IMAGING_UNKNOWN_FORMAT) {
        result.unexpectedStatus = status;
        result.site = 1139;
    }
    if (status != IMAGING_OK) {
        result.item = std::move(item);
        return start;
    }
    // The list shows the upright picture's size.
    start.orientation = applyOrientation ? start.bitmap.orientation() : 1;
    const bool sideways = IsSideways(start.orientation);
    item.width = sideways ? start.bitmap.height() : start.bitmap.width();
    item.height = sideways ? start.bitmap.width() : start.bitmap.height();
    // An image too large to decode is not taken for a fault of the program.
    // A JPEG's preview is reduced while it is decoded and needs no more.
    // Without a preview to show for it, a JPEG beyond the limit is skipped too.
    if (start.bitmap.exceedsPixelLimit() && (!start.bitmap.isJpeg() || !makePreview)) {
        result.note = QStringLiteral("image too large (%1 x %2 pixels)")
                          .arg(FormatThousands(item.width), FormatThousands(item.height));
        start.bitmap.release();
        result.item = std::move(item);
        return start;
    }
    // Without a preview nothing is decoded now, but an image the build could
    // not decode whole for want of memory is refused here, as the decode of a
    // preview would have refused it. A JPEG may go in unchanged.
    if (!makePreview && !start.bitmap.isJpeg() &&
        DecodedImageBytes(start.bitmap) > MemoryAvailableForImages()) {
        result.note = NotEnoughMemoryNote();
        start.bitmap.release();
        result.item = std::move(item);
        return start;
    }
    start.needsPixels = true;
    start.makePreview = makePreview;
    start.bytes = makePreview ? PreviewBytes(start.bitmap, box) : 0;
    result.item = std::move(item);
    return start;
}

ProbeResult FinishProbe(ProbeStart start, int box) {
    using namespace imaging;
    ProbeResult result = std::move(start.result);
    if (!start.needsPixels) {
        return result;
    }
    if (!start.makePreview) {
        // The pixels are decoded at the build, which skips a file whose pixels
        // are damaged; a file cut short is found here from its structure (the
        // header read did so for BMP, GIF and TIFF), and a JPEG that goes in
        // unchanged is never decoded at all.
        bool whole = true;
        if (start.bitmap.format() == ImageFormat::Jpeg) {
            whole = IsWholeJpegFile(start.bitmap.path());
        } else if (start.bitmap.format() == ImageFormat::Png) {
            whole = IsWholePngFile(start.bitmap.path());
        }
        start.bitmap.release();
        result.usable = whole ? 1 : 0;
        return result;
    }
    QImage preview;
    int status = DrawImage24(start.bitmap, preview, box);
    start.bitmap.release();
    if (status == IMAGING_OK && start.orientation != 1) {
        preview = UprightImage(preview, start.orientation);
        status = preview.isNull() ? IMAGING_OUT_OF_MEMORY : IMAGING_OK;
    }
    if (status == IMAGING_OK) {
        result.item.preview = std::move(preview);
        result.usable = 1;
    } else if (status == IMAGING_OUT_OF_MEMORY) {
        result.note = NotEnoughMemoryNote();
    } else if (status != IMAGING_PLATFORM_ERROR) {
        result.unexpectedStatus = status;
        result.site = 1158;
    }
    return result;
}

// The result of a probe whose pixels could not be had: the memory or the
// thread for them failed.
ProbeResult MemoryFailed(const FileItem& item) {
    ProbeResult result;
    result.item = item;
    result.note = NotEnoughMemoryNote();
    return result;
}

} // namespace

ProbeResult ProbeFile(FileItem item, int box, bool applyOrientation, bool makePreview) {
    return FinishProbe(StartProbe(std::move(item), box, applyOrientation, makePreview), box);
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

namespace {

// The probes of one drop, made ahead of the file being added and started in
// list order, one per core, while the memory they take stays within a budget,
// so that a folder of large images is not decoded all at once.
class ProbeQueue {
  public:
    ProbeQueue(const QStringList& paths, int box, bool applyOrientation, bool makePreviews)
        : m_paths(paths), m_box(box), m_applyOrientation(applyOrientation),
          m_makePreviews(makePreviews), m_threads(std::max(QThread::idealThreadCount(), 1)),
          m_budget(imaging::MemoryAvailableForImages() / 2) {}

    // The result for paths[k], the next one in order; ui keeps its window
    // painted while it is made.
    ProbeResult take(qsizetype k, AddingFilesUi& ui) {
        while (m_next < m_paths.size() && qsizetype(m_probes.size()) < 2 * m_threads) {
            FileItem item;
            item.path = m_paths[m_next++];
            item.name = FileNamePart(item.path);
            Probe probe;
            probe.start = std::make_shared<ProbeStart>(
                StartProbe(std::move(item), m_box, m_applyOrientation, m_makePreviews));
            probe.item = probe.start->result.item;
            probe.bytes = probe.start->bytes;
            if (!probe.start->needsPixels) {
                probe.result = std::move(probe.start->result);
                probe.start.reset();
            }
            m_probes.push_back(std::move(probe));
        }
        Q_ASSERT(!m_probes.empty() && m_probes.front().item.path == m_paths[k]);
        Q_UNUSED(k);
        startWhatFits();
        while (!m_probes.front().result) {
            ui.WaitForProbe();
            reapFinished();
            startWhatFits();
        }
        ProbeResult result = std::move(*m_probes.front().result);
        m_probes.pop_front();
        startWhatFits();
        return result;
    }

  private:
    struct Probe {
        FileItem item; // as the header left it, for a probe that fails
        int64_t bytes = 0;
        std::shared_ptr<ProbeStart> start; // until the pixels are taken on
        std::unique_ptr<platform::BackgroundTask<ProbeResult>> task;
        std::optional<ProbeResult> result;
    };

    void startWhatFits() {
        for (Probe& probe : m_probes) {
            if (probe.result || probe.task) {
                continue;
            }
            if (m_running >= m_threads || (m_running > 0 && m_inFlight + probe.bytes > m_budget)) {
                break; // the probes start in order
            }
            // One probe alone may take all there is, but no more.
            if (m_running == 0 && probe.bytes > imaging::MemoryAvailableForImages()) {
                probe.result = MemoryFailed(probe.item);
                probe.start.reset();
                continue;
            }
            const int box = m_box;
            probe.task = std::make_unique<platform::BackgroundTask<ProbeResult>>(
                [start = std::move(probe.start), box] {
                    return FinishProbe(std::move(*start), box);
                },
                [item = probe.item] { return MemoryFailed(item); });
            m_inFlight += probe.bytes;
            ++m_running;
        }
        reapFinished();
    }

    void reapFinished() {
        for (Probe& probe : m_probes) {
            if (probe.task && probe.task->isFinished()) {
                probe.result = probe.task->takeResult();
                probe.task.reset();
                m_inFlight -= probe.bytes;
                --m_running;
            }
        }
    }

    const QStringList& m_paths;
    const int m_box;
    const bool m_applyOrientation;
    const bool m_makePreviews;
    const int m_threads;
    const int64_t m_budget;
    qsizetype m_next = 0;
    std::deque<Probe> m_probes;
    int m_running = 0;
    int64_t m_inFlight = 0;
};

} // namespace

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
                result.item.id = list.addedCount() + added;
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
