// The receiver program: migrates former settings, builds the pad server on the real system
// backends and runs the event loop. Runs on an X11 desktop, or headless (no display: Qt draws
// offscreen and no input is injected).

#include "control/MIDIOut.h"
#include "control/MackieControl.h"
#include "control/VirtualMidiPorts.h"
#include "core/PadServer.h"
#include "platform/AppInfo.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/PreferredLanguages.h"
#include "platform/RandomSource.h"
#include "platform/SecretStore.h"
#include "platform/SettingsMigration.h"
#include "platform/UserDefaults.h"
#include "platform/WallClock.h"
#include "platform/linux/AvahiAdvertiser.h"
#include "platform/linux/DesktopWorkspace.h"
#include "platform/linux/LinuxHostInfo.h"
#include "platform/linux/LinuxNetworkInterfaces.h"
#include "platform/linux/PulseSystemAudio.h"
#include "platform/linux/SysfsBacklight.h"
#include "platform/linux/X11FrontAppWatcher.h"
#include "platform/linux/XTestInputSink.h"

#include <QApplication>
#include <QSocketNotifier>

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

int main(int argc, char** argv)
{
    using namespace corvane;

    const bool headless = qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (headless && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("CorvaneReceiver"));
    QApplication::setQuitOnLastWindowClosed(false);
    quitOnSignals(app);

    const std::string identifier(kAppIdentifier);
    const AppPaths& paths = systemPaths();
    std::unique_ptr<UserDefaults> defaults = openUserDefaults(paths, identifier);
    // Before anything reads the settings.
    migrateFromOldBundleId(identifier, *defaults, paths);
    setMidiEnvironment(*defaults, identifier);

    const std::vector<std::string> languages = preferredLanguages();
    XTestInputSink input;
    DesktopWorkspace workspace(languages);
    PulseSystemAudio audio;
    SysfsBacklight backlight;
    std::unique_ptr<SecretStore> secrets = makeSystemSecretStore();
    AvahiAdvertiser advertiser;
    LinuxHostInfo hostInfo;
    LinuxNetworkInterfaces interfaces;
    X11FrontAppWatcher frontApps(languages, identifier);

    PadServer server(PadServer::Setup{*defaults, systemClock(), mainScheduler(), systemWallClock(), systemRandom(),
        advertiser, hostInfo, interfaces, frontApps, input, workspace, audio, backlight, *secrets, MIDIOut::shared(),
        MackieControl::shared(), paths.configFile(), paths.logFile(), languages, identifier,
        PadServer::kPreferredPort});

    return app.exec();
}
