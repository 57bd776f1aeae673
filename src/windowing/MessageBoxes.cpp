/*
 * Shows a message as a modal box and turns the pressed button back into an answer the caller can
 * test. A fatal error takes the same path and then ends the program through the handler, or
 * through ExitProgram when none is set.
 */
#include "windowing/MessageBoxes.h"

#include "platform/ProgramTitle.h"

#include <QMessageBox>
#include <cstdio>
#include <cstdlib>

namespace {

QMessageBox::Icon BoxIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

} // namespace

MessageAnswer MessageBoxes::ShowMessage(const QString& text, MessageIcon icon,
                                        MessageButtons buttons) {
    QMessageBox box(BoxIcon(icon), ProgramTitle(), MessageTextWithLineFeeds(text),
                    QMessageBox::NoButton, m_owner);
    box.setObjectName(QStringLiteral("messageBox"));
    switch (buttons) {
    case MessageButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case MessageButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case MessageButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Ok:
        return MessageAnswer::Ok;
    case QMessageBox::Yes:
        return MessageAnswer::Yes;
    case QMessageBox::No:
        return MessageAnswer::No;
    // Every result other than Ok, Yes and No counts as Cancel.
    default:
        return MessageAnswer::Cancel;
    }
}

void MessageBoxes::ReportFatalError(const QString& text) {
    ShowMessage(text, MessageIcon::Error, MessageButtons::Ok);
    // A handler that returns brings control back to the caller, which ExitProgram never does.
    if (m_exit) {
        m_exit();
        return;
    }
    ExitProgram();
}

void ExitProgram() {
    // _Exit runs no exit handlers or static destructors and need not flush stdio, so buffered
    // output is written out first.
    std::fflush(nullptr);
    std::_Exit(0);
}
