#pragma once

#include "settings/ui/SettingsPanel.h"

#include <QApplication>
#include <QTimer>
#include <functional>

// The options window runs its own event loop: while this object lives, `act`
// runs on the window as soon as it is the modal one, once.
class WhenOptionsOpen {
  public:
    explicit WhenOptionsOpen(std::function<void(SettingsPanel&)> act) : m_act(std::move(act)) {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* panel = qobject_cast<SettingsPanel*>(QApplication::activeModalWidget());
            if (!panel || !panel->isVisible()) {
                return;
            }
            m_timer.stop();
            m_opened = true;
            m_act(*panel);
        });
        m_timer.start();
    }

    // Whether the window was shown.
    bool opened() const { return m_opened; }

  private:
    std::function<void(SettingsPanel&)> m_act;
    QTimer m_timer;
    bool m_opened = false;
};
