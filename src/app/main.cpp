// The receiver program, a tray application: one instance per user (starting it again brings the
// running one's settings forward), then the receiver on the desktop's backends (which move former
// settings over first), the tray icon and no window. Runs on an X11 desktop, or headless: without
// a display it makes no widget at all, only the receiver under a QCoreApplication (pads connect,
// no input is injected).

#include "core/DockSetting.h"
#include "core/Receiver.h"
#include "core/ReceiverApp.h"
#include "editor/AdBannerStore.h"
#include "gui/common/Chooser.h"
#include "gui/common/QtTranslations.h"
#include "gui/shell/ReceiverMenu.h"
#include "gui/selection/KeyCapture.h"
#include "gui/settings/SettingsWindow.h"
#include "gui/shell/ReceiverTray.h"
#include "platform/AppInfo.h"
#include "platform/linux/SystemServices.h"
#include "platform/linux/DesktopApplications.h"
#include "platform/linux/LinuxBackends.h"
#include "platform/linux/NetworkHttpGet.h"
#include "platform/linux/PreferredLanguages.h"
#include "platform/linux/X11KeyboardLayout.h"
#include "platform/linux/X11TaskbarEntries.h"
#include "toolbox/ToolboxCustom.h"
#include "toolbox/ToolboxResolver.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onQuitSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] auto written = write(signalPipe[1], &byte, 1);
}

// SIGINT, SIGTERM and SIGHUP end the event loop, so held keys are let go of on the way out.
void quitOnSignals(QCoreApplication& app)
{
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] { app.quit(); });
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &action, nullptr);
}

} // namespace

namespace corvane {

// The windows and what only they use: the tray, the settings window with its toolbox, keyboard,
// taskbar and adverts. Runs the event loop.
int runDesktop(QApplication& app, const Backends& backends, Receiver& receiver, DockSetting& dock, ReceiverApp& shell,
    SingleInstance& instance)
{
    const auto qtTexts = installQtTranslations();
    ReceiverTray tray(shell);

    // The toolbox behind the settings window's drops, and the keyboard its recorders read.
    ToolboxCustom customTools(backends.defaults, backends.wallClock,
        [&receiver](const std::string& line) { receiver.logActivity(line); });
    DesktopApplications applications(preferredLanguages());
    FileDialogChooser panels(applications);
    Chooser::setCurrent(&panels);
    ToolboxResolver toolbox(customTools, applications);
    X11KeyboardLayout keyboard;
    KeyCapture::setKeyboardLayout(&keyboard);
    X11TaskbarEntries taskbar;
    // The adverts of the settings window's footer; without a feed host only the built-in ones.
    NetworkHttpGet http;
    AdBannerStore adverts(http, backends.clock, AdBannerStore::feedURL(CORVANE_AD_FEED_HOST));
    const SettingsWindowSetup settings{backends.scheduler, toolbox, backends.defaults, &dock, &taskbar, &customTools,
        &applications, &backends.workspace, &adverts};
    shell.showSettingsWindow = [&receiver, &settings] { showSettingsWindow(receiver, settings); };
    shell.flushPendingSave = [] { flushPendingSave(); };
    QObject::connect(&instance, &SingleInstance::reopenRequested, &shell, &ReceiverApp::startedAgain);
    QObject::connect(&tray, &ReceiverTray::quitRequested, &app, &QCoreApplication::quit);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &shell, &ReceiverApp::aboutToQuit);
    tray.start();
    QTimer::singleShot(0, &shell, &ReceiverApp::finishLaunching);
    const int result = app.exec();
    shell.showSettingsWindow = nullptr;
    shell.flushPendingSave = nullptr;
    return result;
}

} // namespace corvane

int main(int argc, char** argv)
{
    using namespace corvane;

    const bool headless = qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    // Qt's own event loop rather than GLib's: a pad's press waits for a wake-up of this loop,
    // and GLib's costs a good part of the answer's time. Nothing here runs GLib sources (the
    // dialogs are Qt's own). Set only while the application is made, so that the programs that
    // pads open do not inherit it.
    const bool ownDispatcher = !qEnvironmentVariableIsSet("QT_NO_GLIB");
    if (ownDispatcher)
        qputenv("QT_NO_GLIB", "1");
    // Without a display: no GUI application, so no platform plugin, fonts or windows are loaded.
    std::unique_ptr<QCoreApplication> app = headless ? std::make_unique<QCoreApplication>(argc, argv)
                                                     : std::make_unique<QApplication>(argc, argv);
    if (ownDispatcher)
        qunsetenv("QT_NO_GLIB");
    QCoreApplication::setApplicationName(QStringLiteral("CorvaneReceiver"));
    if (!headless)
        QApplication::setQuitOnLastWindowClosed(false);

    // A second start hands over to the first before it touches settings, port or files. The lock
    // settles two starts at the same moment; the loser waits for the winner to listen.
    SingleInstance instance(SingleInstance::defaultPath(systemPaths().configFolder()));
    if (!instance.claim()) {
        instance.askRunningToReopen(std::chrono::seconds(20));
        return 0;
    }
    instance.listen();

    quitOnSignals(*app);

    LinuxBackends system{std::string(kAppIdentifier)};
    const Backends backends = system.backends();
    Receiver receiver(backends);
    DockSetting dock(backends.defaults, backends.scheduler);
    ReceiverApp shell(receiver, dock);
    if (!headless)
        return runDesktop(static_cast<QApplication&>(*app), backends, receiver, dock, shell, instance);

    // Headless: a second start finds nothing to bring forward.
    QObject::connect(&instance, &SingleInstance::reopenRequested, &shell, &ReceiverApp::startedAgain);
    QObject::connect(app.get(), &QCoreApplication::aboutToQuit, &shell, &ReceiverApp::aboutToQuit);
    return app->exec();
}
