/*
 * Answers the core's messages without a window, keeping them in lists and, given a path, in a
 * file.
 */
#include "RecordedMessages.h"

#include <QFile>
#include <gtest/gtest.h>

#include <utility>

namespace testsupport {

RecordedMessages::RecordedMessages(QString savedTo) : m_savedTo(std::move(savedTo)) {}

MessageAnswer RecordedMessages::ShowMessage(const QString& text, MessageIcon icon, MessageButtons) {
    if (expectedIcon) {
        EXPECT_EQ(icon, *expectedIcon) << text.toStdString();
    }
    texts.append(text);
    save(text);
    return MessageAnswer::Ok;
}

void RecordedMessages::ReportFatalError(const QString& text) {
    fatalErrors.append(text);
    save(text);
}

void RecordedMessages::save(const QString& text) const {
    if (m_savedTo.isEmpty()) {
        return;
    }
    // Opened for each message and closed on return, so a text outlasts a child process that later
    // ends without cleanup.
    QFile file(m_savedTo);
    if (file.open(QIODevice::Append)) {
        file.write(text.toUtf8() + "\n");
    }
}

} // namespace testsupport
