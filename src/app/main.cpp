// The receiver program, a tray application: one instance per user (starting it again brings the
// running one's settings forward), then the receiver on the desktop's backends (which move former
// settings over first), the tray icon and no window. Runs on an X11 desktop, or headless: without
// a display it makes no widget at all, only the receiver under a QCoreApplication (pads connect,
// no input is injected).

#include "app/Program.h"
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
#include "platform/linux/NetworkHttpGet.h"
#include "platform/linux/PreferredLanguages.h"
#include "platform/linux/X11KeyboardLayout.h"
#include "platform/linux/X11TaskbarEntries.h"
#include "toolbox/ToolboxCustom.h"
#include "toolbox/ToolboxResolver.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>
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
    FileDialogChooser panels(applications, backends.defaults);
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
    shell.flushPendingSave = [] { return flushPendingSave(); };
    shell.askToQuitUnsaved = [](std::function<void(bool)> answer) { askToQuitUnsaved(std::move(answer)); };
    shell.unsavedEdits = [] { return unsavedEdits(); };
    QObject::connect(&instance, &SingleInstance::reopenRequested, &shell, &ReceiverApp::startedAgain);
    QObject::connect(&tray, &ReceiverTray::quitRequested, &shell, &ReceiverApp::requestQuit);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &shell, &ReceiverApp::aboutToQuit);
    tray.start();
    QTimer::singleShot(0, &shell, &ReceiverApp::finishLaunching);
    const int result = app.exec();
    shell.showSettingsWindow = nullptr;
    shell.flushPendingSave = nullptr;
    shell.askToQuitUnsaved = nullptr;
    return result;
}

} // namespace corvane

int main(int argc, char** argv)
{
    using namespace corvane;

    Program program(argc, argv);
    QCoreApplication& app = program.app();

    // A second start hands over to the first before it touches settings, port or files. The lock
    // settles two starts at the same moment; the loser waits for the winner to listen.
    SingleInstance instance(SingleInstance::defaultPath(systemPaths().configFolder()));
    if (!instance.claim()) {
        if (instance.askRunningToReopen(SingleInstance::kPatience))
            return 0;
        // Another instance holds the lock but does not answer (hung, stopped): say so, and start
        // no second server beside it.
        std::fputs((QStringLiteral("corvane-receiver: ") + SingleInstance::kNoAnswer + QLatin1Char('\n')).toLocal8Bit(),
            stderr);
        if (!program.headless())
            QMessageBox::warning(nullptr, QStringLiteral("Corvane 受信"), SingleInstance::kNoAnswer);
        return 1;
    }
    instance.listen();

    quitOnSignals(app);

    const Backends backends = program.backends();
    Receiver receiver(backends);
    DockSetting dock(backends.defaults, backends.scheduler);
    ReceiverApp shell(receiver, dock);
    if (!program.headless())
        return runDesktop(static_cast<QApplication&>(app), backends, receiver, dock, shell, instance);

    // Headless: a second start finds nothing to bring forward.
    QObject::connect(&instance, &SingleInstance::reopenRequested, &shell, &ReceiverApp::startedAgain);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &shell, &ReceiverApp::aboutToQuit);
    return app.exec();
}
