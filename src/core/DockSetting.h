#pragma once
// The "showInDock" switch: whether the settings window has a taskbar entry. One per process, so
// every switch on screen shows the same value. Absent means on. The tray icon stays either way.

#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QObject>

namespace corvane {

class DockSetting : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kKey = "showInDock";

    DockSetting(UserDefaults& defaults, Scheduler& scheduler, QObject* parent = nullptr);
    ~DockSetting() override;

    // The stored value, true when nothing is stored.
    bool showInDock() const;
    // Stores the value and applies it at once.
    void setShow(bool show);
    // Tells the windows to show or drop their taskbar entry; when it is off, the application is
    // brought forward on a later turn of the event loop (never within this call).
    void applyDockPolicy();

signals:
    void changed(bool show);
    // The windows apply this: on = a taskbar entry, off = none.
    void policyApplied(bool showInTaskbar);
    // Raise and activate the settings window if it is shown.
    void activateRequested();

private:
    UserDefaults& defaults_;
    Scheduler& scheduler_;
    Scheduler::Token pendingActivate_ = 0;
};

} // namespace corvane
