#include "app/Program.h"

#include "platform/AppInfo.h"
#include "platform/linux/LinuxBackends.h"

#include <QApplication>

#include <string>

namespace corvane {

Program::Program(int& argc, char** argv, Widgets widgets)
{
    headless_ = widgets == Widgets::whenDisplayed && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    // GLib's loop on every thread: Qt reads this whenever a thread makes its loop (workers too),
    // and the keyring's replies never arrive on Qt's own.
    qunsetenv("QT_NO_GLIB");
    // Without a display: no GUI application, so no platform plugin, fonts or windows are loaded.
    if (headless_)
        app_ = std::make_unique<QCoreApplication>(argc, argv);
    else
        app_ = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("CorvaneReceiver"));
    if (!headless_)
        QApplication::setQuitOnLastWindowClosed(false);
}

Program::~Program()
{
    // The backends post to the application's loop: they go first.
    system_.reset();
}

Backends Program::backends()
{
    if (!system_)
        system_ = std::make_unique<LinuxBackends>(std::string(kAppIdentifier));
    return system_->backends();
}

} // namespace corvane
