#pragma once

#include <QImage>
#include <QObject>
#include <atomic>
#include <cstdint>

class FileList;
class QThread;

// Gives the rows that lack their preview (those an undo put back: the history
// keeps no image) their preview again. The files are probed as a dropped file
// is (ProbeQueue), from a thread of their own, so that the window goes on
// meanwhile; each preview goes to its row as it comes, if the row's item is
// still in the list without one.
class PreviewRestore : public QObject {
    Q_OBJECT

  public:
    explicit PreviewRestore(FileList& list, QObject* parent = nullptr);
    ~PreviewRestore() override;

    // Makes the previews, fitted into a box x box square and turned upright
    // with applyOrientation, of the rows without one whose files were probed
    // when they were added. While a run goes on, another follows it.
    void restoreMissing(int box, bool applyOrientation);
    // No preview is being made.
    bool idle() const { return m_thread == nullptr; }

  signals:
    // The item of `row` has its preview again.
    void previewRestored(int row);

  private:
    void startRun();
    void runEnded();
    void deliver(int64_t id, const QImage& preview);

    FileList& m_list;
    QThread* m_thread = nullptr;
    std::atomic<bool> m_stop{false};
    bool m_runAgain = false;
    int m_box = 0;
    bool m_applyOrientation = false;
};
