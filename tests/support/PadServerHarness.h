#pragma once
// A pad server on fakes for every system backend, a manual clock and a temporary folder for its
// files, listening on a free loopback-reachable port.

#include "control/MIDIOut.h"
#include "control/MackieControl.h"
#include "core/PadServer.h"
#include "support/FakeBacklight.h"
#include "support/FakeFrontAppWatcher.h"
#include "support/FakeHostInfo.h"
#include "support/FakeInputSink.h"
#include "support/FakeLocalFiles.h"
#include "support/FakePadSockets.h"
#include "support/FakeMidiSystem.h"
#include "support/FakeNetworkInterfaces.h"
#include "support/FakeServiceAdvertiser.h"
#include "support/FakeSystemAudio.h"
#include "support/FakeWorkspace.h"
#include "support/ManualTime.h"
#include "support/ManualWallClock.h"
#include "support/MemorySecretStore.h"
#include "support/MemoryUserDefaults.h"
#include "support/PadServerProbe.h"
#include "support/ScriptedRandom.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace corvane::test {

struct PadServerHarness {
    static constexpr const char* kAppIdentifier = "jp.brenmoor.corvane.receiver.test";

    QTemporaryDir dir;
    MemoryUserDefaults defaults;
    ManualTime time;
    ManualWallClock wall;
    ScriptedRandom random;
    FakeServiceAdvertiser advertiser;
    FakeHostInfo hostInfo;
    FakeNetworkInterfaces interfaces;
    FakeFrontAppWatcher frontApps;
    FakeInputSink input;
    FakeWorkspace workspace;
    FakeSystemAudio audio;
    FakeBacklight backlight;
    MemorySecretStore secrets;
    FakeMidiSystem midiSystem;
    FakeLocalFiles files;
    FakePadSockets padSockets;
    MIDIOut midi{midiSystem, defaults, time, kAppIdentifier};
    MackieControl mackie{midiSystem, defaults, time, kAppIdentifier};
    // What the server advertises through; a real backend may stand in for the fake.
    ServiceAdvertiser* advertising = &advertiser;
    // Where injected input goes; the real XTest backend may stand in for the fake.
    InputSink* inputSink = &input;
    // The desktop and the sound output; real backends may stand in for the fakes.
    FrontAppWatcher* frontAppWatcher = &frontApps;
    Workspace* workspaceBackend = &workspace;
    SystemAudio* systemAudio = &audio;
    std::unique_ptr<PadServer> server;

    std::string logFile() const { return dir.path().toStdString() + "/state/CorvaneReceiver.log"; }
    std::string configFile() const { return dir.path().toStdString() + "/config/config.json"; }

    PadServer::Setup setup(std::uint16_t preferredPort = 0)
    {
        return PadServer::Setup{defaults, time, time, wall, random, *advertising, hostInfo, interfaces, *frontAppWatcher,
            *inputSink, *workspaceBackend, *systemAudio, backlight, secrets, midi, mackie, files, padSockets, configFile(), logFile(), {"en"}, kAppIdentifier, preferredPort};
    }

    // Port 0: the first listener already takes any free port.
    PadServer& start(std::uint16_t preferredPort = 0)
    {
        // No OBS link unless a test asks for one: nothing may knock on a real OBS's port.
        if (!defaults.contains(OBSClient::kEnabledKey))
            defaults.set(OBSClient::kEnabledKey, false);
        server = std::make_unique<PadServer>(setup(preferredPort));
        return *server;
    }

    PadServerProbe inside() { return PadServerProbe(*server); }

    // Every activity line written so far, oldest first, without its time.
    std::vector<std::string> logLines() const
    {
        std::vector<std::string> out;
        QFile file(QString::fromStdString(logFile()));
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.size() > 9)
                out.push_back(line.mid(9).toStdString()); // "HH:mm:ss "
        return out;
    }

    bool logged(const std::string& line) const
    {
        auto lines = logLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

} // namespace corvane::test
