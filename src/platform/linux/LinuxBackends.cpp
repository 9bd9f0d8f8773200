#include "platform/linux/LinuxBackends.h"
#include "platform/linux/SystemServices.h"

#include <QtGlobal>

#include "platform/AppPaths.h"
#include "platform/linux/PreferredLanguages.h"
#include "platform/linux/SettingsMigration.h"
#include "platform/linux/AvahiAdvertiser.h"
#include "platform/linux/DesktopWorkspace.h"
#include "platform/linux/LinuxHostInfo.h"
#include "platform/linux/LinuxLocalFiles.h"
#include "platform/linux/LinuxNetworkInterfaces.h"
#include "platform/linux/LinuxPadSockets.h"
#include "platform/linux/PulseSystemAudio.h"
#include "platform/linux/RtMidiSystem.h"
#include "platform/linux/SysfsBacklight.h"
#include "platform/linux/X11FrontAppWatcher.h"
#include "platform/linux/XTestInputSink.h"

namespace corvane {

struct LinuxBackends::Parts {
    std::string identifier;
    const AppPaths& paths = systemPaths();
    std::unique_ptr<UserDefaults> defaults;
    std::vector<std::string> languages;
    std::unique_ptr<XTestInputSink> input;
    std::unique_ptr<DesktopWorkspace> workspace;
    PulseSystemAudio audio;
    SysfsBacklight backlight;
    std::unique_ptr<SecretStore> secrets = makeSystemSecretStore();
    AvahiAdvertiser advertiser;
    LinuxHostInfo hostInfo;
    LinuxNetworkInterfaces interfaces;
    std::unique_ptr<X11FrontAppWatcher> frontApps;
    RtMidiSystem midi;
    LinuxLocalFiles files;
    LinuxPadSockets padSockets;
};

LinuxBackends::LinuxBackends(std::string identifier) : d(std::make_unique<Parts>())
{
    d->identifier = std::move(identifier);
    d->defaults = openUserDefaults(d->paths, d->identifier);
    // Before anything reads the settings.
    migrateFromOldBundleId(d->identifier, *d->defaults, d->paths);
    d->languages = preferredLanguages();
    d->input = std::make_unique<XTestInputSink>();
    d->workspace = std::make_unique<DesktopWorkspace>(d->languages);
    d->frontApps = std::make_unique<X11FrontAppWatcher>(d->languages, d->identifier);
}

LinuxBackends::~LinuxBackends() = default;

Backends LinuxBackends::backends()
{
    Backends backends{*d->defaults, systemClock(), mainScheduler(), systemWallClock(), systemRandom(), d->advertiser,
        d->hostInfo, d->interfaces, *d->frontApps, *d->input, *d->workspace, d->audio, d->backlight, *d->secrets,
        d->midi, d->files, d->padSockets, d->paths.configFile(), d->paths.logFile(), d->languages, d->identifier};
    // XTest through XWayland reaches X11 windows only, and only they show as the front one.
    backends.x11WindowsOnly = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    return backends;
}

} // namespace corvane
