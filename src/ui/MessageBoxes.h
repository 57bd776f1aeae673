#pragma once

#include "platform/UserMessages.h"

#include <QPointer>
#include <QWidget>

// Message boxes titled with the program's title, owned by (and so centred
// over) the main window once it exists.
class MessageBoxes : public UserMessages {
  public:
    explicit MessageBoxes(QWidget* owner = nullptr) : m_owner(owner) {}

    void setOwner(QWidget* owner) { m_owner = owner; }
    QWidget* owner() const { return m_owner; }

    MessageAnswer ShowMessage(const QString& text, MessageIcon icon,
                              MessageButtons buttons) override;
    // Shows the error and ends the program with exit code 0, as every exit of
    // the program does; no settings are saved.
    void ReportFatalError(const QString& text) override;

  private:
    QPointer<QWidget> m_owner;
};

// Ends the process at once from anywhere; files being written stay as they are.
[[noreturn]] void ExitProgram();
