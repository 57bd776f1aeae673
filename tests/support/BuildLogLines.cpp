/*
 * Reads a build log back into lines and checks them for tests. LogLines splits the file, and its
 * result feeds both ItemLines, which keeps the item lines in order, and HasSummary, which checks
 * the counters and the closing verdict.
 */
#include "BuildLogLines.h"

#include <algorithm>

namespace testsupport {

QStringList LogLines(const QString& logPath) {
    QStringList lines = QString::fromUtf8(ReadFile(logPath)).split(QStringLiteral("\r\n"));
    // A final CR LF leaves an empty piece: "a\r\nb\r\n" splits into "a", "b" and "". Only that one
    // is removed, so a blank line before it stays; an empty file gives no lines.
    if (!lines.isEmpty() && lines.back().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

QStringList ItemLines(const QStringList& logLines) {
    QStringList items;
    for (const QString& line : logLines) {
        if (line.startsWith(QStringLiteral("[OK] ")) || line.startsWith(QStringLiteral("[ERR] "))) {
            items.append(line);
        }
    }
    return items;
}

testing::AssertionResult HasSummary(const QStringList& logLines, int processed, int skipped,
                                    int missing, const QString& verdict) {
    const auto hasLine = [&](const QString& start) {
        return std::any_of(logLines.begin(), logLines.end(),
                           [&](const QString& line) { return line.startsWith(start); });
    };
    // Only the start of a line is compared, so what follows the bracket after the processed count
    // is left unchecked.
    const QString expected[] = {
        QStringLiteral("Files processed   : %1 (").arg(processed),
        QStringLiteral("Files skipped     : %1").arg(skipped),
        QStringLiteral("Files missing     : %1").arg(missing),
    };
    for (const QString& start : expected) {
        if (!hasLine(start)) {
            return testing::AssertionFailure()
                   << "no line \"" << start.toStdString() << "\" in the log:\n"
                   << logLines.join('\n').toStdString();
        }
    }
    // A given verdict wins. Otherwise 1 skipped and 0 missing expects the errors line, and 0 with
    // 0 expects NO ERRORS.
    const QString expectedVerdict = !verdict.isEmpty() ? verdict
                                    : skipped + missing > 0
                                        ? QStringLiteral("!!! COMPLETED WITH ERRORS !!!")
                                        : QStringLiteral("NO ERRORS");
    // The verdict must be the whole last line; the empty test comes first because back() needs an
    // element.
    if (logLines.isEmpty() || logLines.back() != expectedVerdict) {
        return testing::AssertionFailure()
               << "the log does not end with " << expectedVerdict.toStdString() << ":\n"
               << logLines.join('\n').toStdString();
    }
    return testing::AssertionSuccess();
}

} // namespace testsupport
