#include "filelist/AddingFiles.h"

#include "filelist/DroppedFiles.h"
#include "filelist/FileList.h"
#include "filelist/NumberFormat.h"
#include "imaging/ExifOrientation.h"
#include "imaging/ImageFileOpen.h"
#include "imaging/ImageFileReader.h"
#include "imaging/ImagePreparation.h"
#include "imaging/JpegStructure.h"
#include "imaging/MemoryBudget.h"
#include "imaging/PngPassThrough.h"
#include "imaging/UprightImage.h"
#include "platform/Memory.h"
#include "platform/OpenFiles.h"
#include "platform/UserMessages.h"

#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

void AddingFilesUi::TrimWorkingSet() {
    platform::TrimWorkingSet();
}

void AddingFilesUi::WaitForProbe() {}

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
    } else if (status == IMAGING_UNKNOWN_FORMAT && IsUndecodableJpeg(item.path)) {
        result.note = UndecodableJpegNote();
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

// The probes of one drop, made ahead of the file being added by threads of
// their own, one per core, so that the window's thread neither reads nor
// decodes a file. Each thread takes the next file in list order, reads its
// header and decodes its preview once the memory of the decodes in flight
// leaves room for it. The decodes start in list order, so that a large image
// is not passed over again and again by small ones; the threads go no further
// than 32 files, or 4 per thread, ahead of the one the window adds.
class ProbeQueue {
  public:
    ProbeQueue(const QStringList& paths, int box, bool applyOrientation, bool makePreviews)
        : m_paths(paths), m_box(box), m_applyOrientation(applyOrientation),
          m_makePreviews(makePreviews),
          m_ahead(std::max<qsizetype>(32, 4 * std::max(QThread::idealThreadCount(), 1))),
          m_budget(imaging::MemoryAvailableForImages() / 2),
          m_results(static_cast<size_t>(paths.size())) {
        const qsizetype threads = std::min<qsizetype>(
            platform::ThreadsForOpenFileLimit(QThread::idealThreadCount()), paths.size());
        for (qsizetype i = 0; i < threads; ++i) {
            try {
                m_threads.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                break; // the threads there are do the work; with none, take() does
            } catch (const std::bad_alloc&) {
                break;
            }
        }
    }
    ProbeQueue(const ProbeQueue&) = delete;
    ProbeQueue& operator=(const ProbeQueue&) = delete;

    // Probes in hand are finished and dropped unseen; none is started.
    ~ProbeQueue() {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        for (std::thread& thread : m_threads) {
            thread.join();
        }
    }

    // The result for paths[k], the next one in order; ui keeps its window
    // painted while it is made.
    ProbeResult take(qsizetype k, AddingFilesUi& ui) {
        if (m_threads.empty()) {
            return probeAlone(k);
        }
        std::unique_lock lock(m_mutex);
        m_taken = k;
        m_changed.notify_all(); // the threads may go further ahead
        const size_t slot = static_cast<size_t>(k);
        while (!m_results[slot]) {
            m_changed.wait_for(lock, kWaitSlice);
            if (!m_results[slot]) {
                lock.unlock();
                ui.WaitForProbe();
                lock.lock();
            }
        }
        ProbeResult result = std::move(*m_results[slot]);
        m_results[slot].reset();
        return result;
    }

  private:
    // How long the window's thread waits for a result before it services the
    // window again.
    static constexpr std::chrono::milliseconds kWaitSlice{4};

    FileItem itemOf(qsizetype k) const {
        FileItem item;
        item.path = m_paths[k];
        item.name = FileNamePart(item.path);
        return item;
    }

    // The probe on the caller's thread, where no thread could be started.
    ProbeResult probeAlone(qsizetype k) {
        ProbeStart start = StartProbe(itemOf(k), m_box, m_applyOrientation, m_makePreviews);
        if (start.needsPixels && start.bytes > imaging::MemoryAvailableForImages()) {
            return MemoryFailed(start.result.item);
        }
        return FinishProbe(std::move(start), m_box);
    }

    void work() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] {
                return m_stopping || m_next >= m_paths.size() || m_next < m_taken + m_ahead;
            });
            if (m_stopping || m_next >= m_paths.size()) {
                return;
            }
            const qsizetype k = m_next++;
            lock.unlock();
            std::optional<ProbeResult> result;
            try {
                result = probe(k);
            } catch (...) {
                result = MemoryFailed(itemOf(k));
            }
            lock.lock();
            m_results[static_cast<size_t>(k)] = std::move(result);
            // The window may take it, and a decode may start in the memory it
            // left.
            m_changed.notify_all();
        }
    }

    // One file's probe on a thread of the queue; nullopt when the queue stops
    // before its pixels could be started. Every file takes its turn for the
    // decode, also one whose header could not be read, so that the files
    // after it get theirs.
    std::optional<ProbeResult> probe(qsizetype k) {
        std::optional<ProbeStart> start;
        try {
            start = StartProbe(itemOf(k), m_box, m_applyOrientation, m_makePreviews);
        } catch (...) {
            start.reset();
        }
        const bool decode = start && start->needsPixels;
        const int64_t bytes = decode ? start->bytes : 0;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] {
                return m_stopping ||
                       (m_nextDecode == k && (m_decoding == 0 || m_inFlight + bytes <= m_budget));
            });
            if (m_stopping) {
                return std::nullopt;
            }
            ++m_nextDecode;
            m_changed.notify_all();
            if (!start) {
                return MemoryFailed(itemOf(k));
            }
            if (decode) {
                // One decode alone may take all there is, but no more.
                if (m_decoding == 0 && bytes > imaging::MemoryAvailableForImages()) {
                    return MemoryFailed(start->result.item);
                }
                ++m_decoding;
                m_inFlight += bytes;
            }
        }
        if (!decode) {
            return std::move(start->result);
        }
        const FileItem item = start->result.item; // for a decode that fails
        ProbeResult result;
        try {
            result = FinishProbe(std::move(*start), m_box);
        } catch (...) {
            result = MemoryFailed(item);
        }
        const std::lock_guard lock(m_mutex);
        --m_decoding;
        m_inFlight -= bytes;
        return result; // work() tells the others that the memory is free again
    }

    const QStringList& m_paths;
    const int m_box;
    const bool m_applyOrientation;
    const bool m_makePreviews;
    const qsizetype m_ahead;
    const int64_t m_budget;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    // By path; a result waits here until the window takes it.
    std::vector<std::optional<ProbeResult>> m_results;
    qsizetype m_next = 0;       // the next file a thread takes on
    qsizetype m_taken = 0;      // the file the window waits for or adds
    qsizetype m_nextDecode = 0; // the next file whose pixels may be decoded
    int m_decoding = 0;
    int64_t m_inFlight = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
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
