/*
 * Runs each file's probe in two halves through an ordered queue: start reads the header and
 * reports what the decode will cost, finish makes the result from it. The two halves meet in
 * m_starts, one slot per path, which start fills and finish empties. An exception in either half
 * becomes a MemoryFailed result for that file, so take still has something to hand over for it.
 */
#include "filelist/ProbeQueue.h"

#include "concurrency/ThreadCount.h"
#include "filelist/AddingFiles.h"
#include "imaging/MemoryBudget.h"

#include <algorithm>

namespace {

concurrency::OrderedQueue::Options ProbeOptions() {
    const concurrency::ThreadLimits limits = concurrency::ThisProcessLimits();
    concurrency::OrderedQueue::Options options;
    options.threads = concurrency::ThreadCountFor(0, limits);
    options.budget = imaging::MemoryAvailableForImages() / 2;
    // A probe whose header is read keeps its file open until its preview is
    // decoded.
    options.maxAhead = static_cast<size_t>(concurrency::FilesHeldAheadFor(
        options.threads, static_cast<long>(options.maxAhead), limits));
    // The window's thread only takes the results.
    options.takerRunsItems = false;
    return options;
}

} // namespace

ProbeQueue::ProbeQueue(const QStringList& paths, int box, bool applyOrientation, bool makePreviews)
    : m_paths(paths), m_box(box), m_applyOrientation(applyOrientation),
      m_makePreviews(makePreviews), m_starts(static_cast<size_t>(paths.size())),
      m_queue(
          static_cast<size_t>(paths.size()), [this](size_t k) { return start(k); },
          [this](size_t k) { return finish(k); },
          [](const ProbeResult& result) {
              // A result without a preview counts as 0 bytes, since a null QImage has no size.
              return static_cast<int64_t>(result.item.preview.sizeInBytes());
          },
          ProbeOptions()) {}

ProbeResult ProbeQueue::take(qsizetype k, AddingFilesUi& ui) {
    return m_queue.take(static_cast<size_t>(k), [&ui] { ui.WaitForProbe(); });
}

// Needs only the path, so finish can still name the file when start has left its slot empty.
FileItem ProbeQueue::itemOf(size_t k) const {
    FileItem item;
    item.path = m_paths[static_cast<qsizetype>(k)];
    item.name = FileNamePart(item.path);
    return item;
}

concurrency::WorkCost ProbeQueue::start(size_t k) {
    try {
        m_starts[k] = StartProbe(itemOf(k), m_box, m_applyOrientation, m_makePreviews);
    } catch (...) {
        // The empty slot is what tells finish that this half failed; the default cost goes to the
        // queue meanwhile.
        m_starts[k].reset();
        return {};
    }
    // A probe that is complete after its header costs 0.
    return {m_starts[k]->needsPixels ? m_starts[k]->bytes : 0, false};
}

ProbeResult ProbeQueue::finish(size_t k) {
    if (!m_starts[k]) {
        return MemoryFailed(itemOf(k));
    }
    ProbeStart start = std::move(*m_starts[k]);
    // Moving out of an optional leaves it engaged, so the slot is emptied explicitly.
    m_starts[k].reset();
    if (!start.needsPixels) {
        return std::move(start.result);
    }
    // One decode alone may take all there is, but no more.
    if (start.bytes > imaging::MemoryAvailableForImages()) {
        return MemoryFailed(start.result.item);
    }
    const FileItem item = start.result.item; // for a decode that fails
    try {
        return FinishProbe(std::move(start), m_box);
    } catch (...) {
        return MemoryFailed(item);
    }
}
