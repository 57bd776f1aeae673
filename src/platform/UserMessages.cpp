/*
 * Composes the text of fatal errors, reports them through the UserMessages it is given, and
 * normalises line breaks for output that wants line feeds.
 */
#include "platform/UserMessages.h"

QString FatalErrorText(const QString& procedure, const QString& message, int site) {
    const QString where = procedure.isEmpty() ? QStringLiteral("main source") : procedure + "()";
    return QStringLiteral("Fatal error in ") + where + QStringLiteral(" on line ") +
           QString::number(site) + QStringLiteral(".\r\n\r\n") + message;
}

int64_t FatalErrorIfZero(UserMessages& messages, int64_t value, const QString& procedure,
                         const QString& message, int site) {
    if (value == 0) {
        messages.ReportFatalError(FatalErrorText(procedure, message, site));
    }
    // Reached with 0 only if the report returned, so callers can still test the result.
    return value;
}

QString MessageTextWithLineFeeds(const QString& text) {
    QString result = text;
    // Pairs go first; replacing lone CRs first would turn each CR LF into two line feeds.
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}
