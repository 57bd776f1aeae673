#pragma once

#include "platform/UserMessages.h"

#include <QPointer>
#include <QWidget>
#include <functional>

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

    // What ends the program after a fatal error; ExitProgram unless a test
    // replaces it.
    void setExitHandler(std::function<void()> exitHandler) { m_exit = std::move(exitHandler); }

  private:
    QPointer<QWidget> m_owner;
    std::function<void()> m_exit;
};

// Ends the process at once from anywhere; files being written stay as they are.
[[noreturn]] void ExitProgram();
