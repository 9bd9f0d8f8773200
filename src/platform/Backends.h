#pragma once
// Everything the receiver runs on from the system: the services behind the platform interfaces,
// its files and settings, and who it is. The program fills it from the Linux backends; tests fill
// it from the fakes.

#include "platform/Backlight.h"
#include "platform/Clock.h"
#include "platform/FrontAppWatcher.h"
#include "platform/HostInfo.h"
#include "platform/InputSink.h"
#include "platform/LocalFiles.h"
#include "platform/MidiSystem.h"
#include "platform/NetworkInterfaces.h"
#include "platform/PadSocket.h"
#include "platform/RandomSource.h"
#include "platform/SecretStore.h"
#include "platform/ServiceAdvertiser.h"
#include "platform/SystemAudio.h"
#include "platform/UserDefaults.h"
#include "platform/WallClock.h"
#include "platform/Workspace.h"

#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

struct Backends {
    UserDefaults& defaults;
    const Clock& clock;
    Scheduler& scheduler;
    const WallClock& wallClock;
    RandomSource& random;
    ServiceAdvertiser& advertiser;
    const HostInfo& hostInfo;
    NetworkInterfaces& interfaces;
    FrontAppWatcher& frontApps;
    InputSink& input;
    Workspace& workspace;
    SystemAudio& audio;
    Backlight& backlight;
    SecretStore& secrets;
    MidiSystem& midi;
    const LocalFiles& files;
    PadSockets& padSockets;
    std::string configFile;
    std::string logFile;
    // Most preferred first.
    std::vector<std::string> preferredLanguages;
    // This program's application identifier.
    std::string appIdentifier;
    // The port pads are listened for on first; 0 takes any free port.
    std::uint16_t preferredPort = 47800;
    // A Wayland session: the X display is XWayland's, so keys, the mouse and the front
    // application reach only X11 windows.
    bool x11WindowsOnly = false;
};

} // namespace corvane
