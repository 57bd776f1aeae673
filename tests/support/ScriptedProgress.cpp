/*
 * Plays a build's progress window from preset values and counts what the build asks of it.
 */
#include "ScriptedProgress.h"

#include "buildjob/BuildJob.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace testsupport {

bool ScriptedProgress::OpenProgressWindow(int) {
    ++windowsOpened;
    return true;
}

void ScriptedProgress::UpdateProgress(const QString& title, int itemNumber, int itemCount,
                                      const QString& name) {
    titles.append(title);
    counters.append(QStringLiteral("%1 of %2 %3").arg(itemNumber).arg(itemCount).arg(name));
    if (onItem) {
        onItem(itemNumber);
    }
}

bool ScriptedProgress::PollCancel() {
    if (onPoll) {
        onPoll();
    }
    // The count starts at 1, so 0 never matches; with 2 only the second poll cancels, and later
    // ones return false.
    return ++polls == cancelAtPoll;
}

bool ScriptedProgress::AskContinueLowMemory(const QString& text) {
    EXPECT_EQ(text, LowMemoryQuestionText());
    ++lowMemoryQuestions;
    return continueOnLowMemory;
}

void ScriptedProgress::ShowSaving(const QString& text) {
    EXPECT_EQ(text.toStdString(), "Saving PDF to disk, please wait ...");
    ++savingShown;
}

int64_t ScriptedProgress::GetFreeMemory() {
    // The last reading repeats: two readings give indexes 0, 1, 1 and so on. The list must not be
    // empty.
    const int64_t reading = freeMemory[std::min(m_readings, freeMemory.size() - 1)];
    ++m_readings;
    return reading;
}

} // namespace testsupport
