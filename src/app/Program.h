#pragma once
// How the program makes itself, for main and for the tests of the backends that need its event
// loop: the application object on GLib's event loop, which every library the program uses posts
// to (the keyring's libsecret, the desktop's file dialogs), the same kind of loop on every thread,
// and the Linux backends.

#include "platform/Backends.h"

#include <memory>

class QCoreApplication;

namespace corvane {

class LinuxBackends;

class Program {
public:
    enum class Widgets {
        whenDisplayed, // a GUI application with an X (or Wayland) display, else none at all
        always,        // a GUI application in any case (offscreen without a display)
    };

    Program(int& argc, char** argv, Widgets widgets = Widgets::whenDisplayed);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    QCoreApplication& app() { return *app_; }
    // Made without widgets: no display.
    bool headless() const { return headless_; }
    // The desktop's backends, made on the first call: they read and move the user's settings, so
    // a second start asks the first one to come forward before it calls this.
    Backends backends();

private:
    bool headless_ = true;
    std::unique_ptr<QCoreApplication> app_;
    std::unique_ptr<LinuxBackends> system_;
};

} // namespace corvane
