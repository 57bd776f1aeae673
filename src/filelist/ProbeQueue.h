#pragma once

#include "concurrency/OrderedQueue.h"
#include "filelist/FileProbe.h"

#include <QStringList>
#include <optional>
#include <vector>

class AddingFilesUi;

// The probes of one drop, made ahead of the file being added on the threads
// of an ordered queue (concurrency/OrderedQueue.h), one per core, so that the
// window's thread neither reads nor decodes a file. A file's header is read
// first, in list order, and tells what decoding its preview takes; the
// largest decodes begin first, within half the memory available to images,
// which also bounds how far ahead the headers are read; so do the open-file
// limit, since a file read ahead stays open for its decode, and 256 files.
class ProbeQueue {
  public:
    ProbeQueue(const QStringList& paths, int box, bool applyOrientation, bool makePreviews);
    ProbeQueue(const ProbeQueue&) = delete;
    ProbeQueue& operator=(const ProbeQueue&) = delete;

    // The result for paths[k], the next one in order; ui keeps its window
    // painted while it is made.
    ProbeResult take(qsizetype k, AddingFilesUi& ui);

  private:
    FileItem itemOf(size_t k) const;
    // The header half of a probe; its cost is what the preview's decode takes.
    concurrency::WorkCost start(size_t k);
    // The pixels half. A probe whose header half or memory failed gives the
    // failure as its result, so that the files after it get theirs.
    ProbeResult finish(size_t k);

    const QStringList& m_paths;
    const int m_box;
    const bool m_applyOrientation;
    const bool m_makePreviews;
    // Each written by the thread that reads the file's header, and read by
    // the one that decodes its pixels once the queue has seen it measured.
    std::vector<std::optional<ProbeStart>> m_starts;
    // Last, so that its threads end before what they use goes.
    concurrency::OrderedWork<ProbeResult> m_queue;
};
