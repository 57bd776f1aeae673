#pragma once

#include "buildjob/PagePreparation.h"
#include "platform/Memory.h"

#include <QString>
#include <cstdint>
#include <functional>

// What the build job shows while it runs, and how it hears of Cancel: the
// progress window implements it in the program, the terminal in the command
// line.
class BuildProgress {
  public:
    virtual ~BuildProgress() = default;

    // Shows the window with a bar of itemCount steps and disables the main
    // window. False when the window cannot open.
    virtual bool OpenProgressWindow(int itemCount) = 0;
    // Item itemNumber of itemCount is about to be prepared.
    virtual void UpdateProgress(const QString& title, int itemNumber, int itemCount,
                                const QString& name) = 0;
    virtual void SetProgressBar(int value) = 0;
    // Services pending events; true when Cancel was pressed or the window was
    // closed since the last poll.
    virtual bool PollCancel() = 0;
    // The one low-memory question of a run; true to go on.
    virtual bool AskContinueLowMemory(const QString& text) = 0;
    virtual void RemoveProgressBar() = 0;
    // Cancel is disabled, the counter line goes and `text` is shown.
    virtual void ShowSaving(const QString& text) = 0;
    // afterNormalEnd: the window stays up a moment so that the end is seen.
    virtual void CloseProgressWindow(bool afterNormalEnd) = 0;

    // Available physical memory in bytes; 0 when unknown.
    virtual int64_t GetFreeMemory() { return platform::AvailablePhysicalMemory(); }
    virtual void TrimWorkingSet() { platform::TrimWorkingSet(); }

    // Whether the thread that runs the build must stay responsive while pages
    // are prepared, as a window's must: it then prepares no page itself and
    // calls KeepResponsive while it waits. Cancel still takes effect only
    // between pages.
    virtual bool StaysResponsive() const { return false; }
    // Whether Cancel was asked, read on any thread and without servicing
    // events: work within a page (text recognition) polls it to stop early.
    virtual bool CancelAsked() const { return false; }
    virtual void KeepResponsive() {}
};
