#pragma once

// The progress window of a build as a script.

#include "buildjob/BuildProgress.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

namespace testsupport {

// Cancel at a given poll, free memory readings in turn, a fixed answer to the
// low-memory question, and what the build showed, counted.
class ScriptedProgress : public BuildProgress {
  public:
    int cancelAtPoll = 0; // 0: never
    std::vector<int64_t> freeMemory{int64_t(8) << 30};
    bool continueOnLowMemory = true;
    // Runs at every poll, before the answer is given.
    std::function<void()> onPoll;
    // Runs as item itemNumber comes up, once page itemNumber - 1 is in the
    // document.
    std::function<void(int itemNumber)> onItem;
    // Waits for the pages as the window does: prepared by the build's threads
    // alone, the waits counted.
    bool responsive = false;
    int responsiveWaits = 0;

    int windowsOpened = 0;
    int polls = 0;
    int lowMemoryQuestions = 0;
    int savingShown = 0;
    QStringList counters; // "n of count name" of each UpdateProgress
    QStringList titles;   // the title of each UpdateProgress
    // Cancel as work within a page sees it, on any thread: set before the
    // build, only read during it.
    bool cancelAsked = false;

    bool OpenProgressWindow(int itemCount) override;
    void UpdateProgress(const QString& title, int itemNumber, int itemCount,
                        const QString& name) override;
    void SetProgressBar(int) override {}
    bool PollCancel() override;
    bool StaysResponsive() const override { return responsive; }
    bool CancelAsked() const override { return cancelAsked; }
    void KeepResponsive() override { ++responsiveWaits; }
    bool AskContinueLowMemory(const QString& text) override;
    void RemoveProgressBar() override {}
    void ShowSaving(const QString& text) override;
    void CloseProgressWindow(bool) override {}
    int64_t GetFreeMemory() override;
    void TrimWorkingSet() override {}

  private:
    size_t m_readings = 0;
};

} // namespace testsupport
