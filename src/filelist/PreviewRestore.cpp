/*
 * Loads missing previews again in the background. A run lists the items that lack one, and a
 * low-priority thread probes their files and posts each preview back to this object, which puts it
 * into the list. The thread works on copies of ids and paths and never touches the list. One run
 * goes at a time: a request during a run is remembered and served when that run ends.
 */
#include "filelist/PreviewRestore.h"

#include "filelist/AddingFiles.h"
#include "filelist/FileList.h"
#include "filelist/ProbeQueue.h"

#include <QStringList>
#include <QThread>
#include <vector>

namespace {

// The probes' view of a run that shows nothing: it is no drop.
class UnseenAdding : public AddingFilesUi {
  public:
    bool OpenAddingWindow(const QString&, int) override { return true; }
    void SetAddingProgress(int) override {}
    AddingPoll PollAdding() override { return AddingPoll::Continue; }
    void CloseAddingWindow() override {}
    void ShowSkippedFiles(const QStringList&) override {}
    void TrimWorkingSet() override {}
};

} // namespace

PreviewRestore::PreviewRestore(FileList& list, QObject* parent) : QObject(parent), m_list(list) {}

PreviewRestore::~PreviewRestore() {
    if (m_thread) {
        // The flag is looked at between files, so the wait lasts until the file in hand is done.
        // The thread uses this object and must end before it.
        m_stop = true;
        m_thread->wait();
        delete m_thread;
    }
}

void PreviewRestore::restoreMissing(int box, bool applyOrientation) {
    // A run under way keeps the values it captured; these are for the next one.
    m_box = box;
    m_applyOrientation = applyOrientation;
    if (m_thread) {
        m_runAgain = true;
        return;
    }
    startRun();
}

void PreviewRestore::startRun() {
    m_runAgain = false;
    std::vector<int64_t> ids;
    QStringList paths;
    for (const FileItem& item : m_list.items()) {
        // A file added without probing never had a preview.
        if (item.preview.isNull() && item.width > 0) {
            // Both lists grow together, so index k in the thread means the same item in each.
            ids.push_back(item.id);
            paths.append(item.path);
        }
    }
    if (ids.empty()) {
        return;
    }
    m_stop = false;
    m_thread = QThread::create(
        [this, ids = std::move(ids), paths, box = m_box, applyOrientation = m_applyOrientation] {
            ProbeQueue probes(paths, box, applyOrientation, true);
            UnseenAdding ui;
            for (qsizetype k = 0; k < paths.size() && !m_stop; ++k) {
                ProbeResult result = probes.take(k, ui);
                // A file that fails is passed over silently and keeps its null preview, so a later
                // run tries it again.
                if (result.usable == 1 && !result.item.preview.isNull()) {
                    QMetaObject::invokeMethod(
                        this,
                        [this, id = ids[static_cast<size_t>(k)],
                         preview = std::move(result.item.preview)] { deliver(id, preview); },
                        Qt::QueuedConnection);
                }
            }
        });
    // The finished signal is queued behind the previews posted before it, so a new run started by
    // runEnded does not ask for those again.
    connect(m_thread, &QThread::finished, this, &PreviewRestore::runEnded);
    m_thread->start(QThread::LowPriority);
}

void PreviewRestore::runEnded() {
    delete m_thread;
    m_thread = nullptr;
    if (m_runAgain) {
        startRun();
    }
}

void PreviewRestore::deliver(int64_t id, const QImage& preview) {
    // Rows may have moved or gone while the file was read, so the item is looked up by id; a
    // preview it got meanwhile is kept.
    const int row = m_list.FindItem(id);
    if (row < 0 || !m_list.at(row).preview.isNull()) {
        return;
    }
    m_list.setPreview(row, preview);
    emit previewRestored(row);
}
