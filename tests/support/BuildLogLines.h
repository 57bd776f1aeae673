#pragma once

// Readers of the build log a run left behind.

#include "QtFileContents.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace testsupport {

// The lines of a build log, without their CR LF ends.
QStringList LogLines(const QString& logPath);
// The log's lines of the items: pages, skipped and missing files.
QStringList ItemLines(const QStringList& logLines);
// Checks the counters and the verdict at the end of a log's summary: the one
// given, else that of a build that saved its PDF.
testing::AssertionResult HasSummary(const QStringList& logLines, int processed, int skipped,
                                    int missing, const QString& verdict = {});

} // namespace testsupport
