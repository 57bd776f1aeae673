#pragma once

// The message boxes of a test: what the core would show, kept for the test to
// look at instead of shown.

#include "platform/UserMessages.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace testsupport {

// Records every message, answers each with OK, and returns from a fatal
// error so that the test goes on.
class RecordedMessages : public UserMessages {
  public:
    RecordedMessages() = default;
    // Each text, the fatal ones too, is also appended to the file at
    // savedTo, a line each: a build in a child process leaves its messages
    // there for the test to read.
    explicit RecordedMessages(QString savedTo);

    // Where set, a message with another icon fails the test.
    std::optional<MessageIcon> expectedIcon;

    // The texts of the message boxes, in the order shown.
    QStringList texts;
    QStringList fatalErrors;

    MessageAnswer ShowMessage(const QString& text, MessageIcon icon,
                              MessageButtons buttons) override;
    void ReportFatalError(const QString& text) override;

  private:
    void save(const QString& text) const;

    QString m_savedTo;
};

} // namespace testsupport
