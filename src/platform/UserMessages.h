#pragma once

#include <QString>
#include <cstdint>

// Message boxes as the core sees them: the window shows a modal box over the
// main window titled with the program's title, the command line prints the
// text. The core composes every text itself.

enum class MessageIcon { Information, Warning, Error, Question };
enum class MessageButtons { Ok, OkCancel, YesNo };
enum class MessageAnswer { Ok, Cancel, Yes, No };

class UserMessages {
  public:
    virtual ~UserMessages() = default;

    virtual MessageAnswer ShowMessage(const QString& text, MessageIcon icon,
                                      MessageButtons buttons) = 0;

    // Shows a failure that must not happen and ends the program. Only a test
    // double returns; callers then give up what they were doing.
    virtual void ReportFatalError(const QString& text) = 0;
};

// The texts are written with CR LF or lone CR line breaks, as message boxes
// take them; this gives the same text with line feeds.
QString MessageTextWithLineFeeds(const QString& text);

// "Fatal error in " procedure "() on line " site "." a blank line, message.
QString FatalErrorText(const QString& procedure, const QString& message, int site);

// Returns value when it is not 0; otherwise reports the fatal error.
int64_t FatalErrorIfZero(UserMessages& messages, int64_t value, const QString& procedure,
                         const QString& message, int site);
