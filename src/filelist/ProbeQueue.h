#pragma once

#include "filelist/FileProbe.h"

#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class AddingFilesUi;

// The probes of one drop, made ahead of the file being added by threads of
// their own, one per core, so that the window's thread neither reads nor
// decodes a file. Each thread takes the next file in list order, reads its
// header and decodes its preview once the memory of the decodes in flight
// leaves room for it. The decodes start in list order, so that a large image
// is not passed over again and again by small ones; the threads go no further
// than 32 files, or 4 per thread, ahead of the one the window adds.
class ProbeQueue {
  public:
    ProbeQueue(const QStringList& paths, int box, bool applyOrientation, bool makePreviews);
    ProbeQueue(const ProbeQueue&) = delete;
    ProbeQueue& operator=(const ProbeQueue&) = delete;

    // Probes in hand are finished and dropped unseen; none is started.
    ~ProbeQueue();

    // The result for paths[k], the next one in order; ui keeps its window
    // painted while it is made.
    ProbeResult take(qsizetype k, AddingFilesUi& ui);

  private:
    // How long the window's thread waits for a result before it services the
    // window again.
    static constexpr std::chrono::milliseconds kWaitSlice{4};

    FileItem itemOf(qsizetype k) const;

    // The probe on the caller's thread, where no thread could be started.
    ProbeResult probeAlone(qsizetype k);

    void work();

    // One file's probe on a thread of the queue; nullopt when the queue stops
    // before its pixels could be started. Every file takes its turn for the
    // decode, also one whose header could not be read, so that the files
    // after it get theirs.
    std::optional<ProbeResult> probe(qsizetype k);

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
