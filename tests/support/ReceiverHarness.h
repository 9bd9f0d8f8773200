#pragma once
// A receiver on fakes for every system backend, a manual clock and a temporary folder for its
// files (a real configuration file), listening on a free loopback-reachable port. Tests of the
// windows and the editor model build on it as the program builds on the Linux backends.

#include "core/Receiver.h"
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
#include "support/ScriptedRandom.h"

#include "control/OBSClient.h"
#include "model/Json.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace corvane::test {

struct ReceiverHarness {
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
    FakeMidiSystem midi;
    FakeLocalFiles files;
    FakePadSockets padSockets;
    std::vector<std::string> languages{"ja"};
    std::unique_ptr<Receiver> receiver;

    std::string configFile() const { return dir.path().toStdString() + "/config/config.json"; }
    std::string logFile() const { return dir.path().toStdString() + "/state/CorvaneReceiver.log"; }

    // The port tried first (0: any free one).
    std::uint16_t preferredPort = 0;

    Backends backends()
    {
        return Backends{defaults, time, time, wall, random, advertiser, hostInfo, interfaces, frontApps, input,
            workspace, audio, backlight, secrets, midi, files, padSockets, configFile(), logFile(), languages, kAppIdentifier, preferredPort};
    }

    // Writes `config` as the stored configuration before the receiver starts.
    void store(const PadConfig& config)
    {
        QDir().mkpath(QString::fromStdString(configFile()).section('/', 0, -2));
        QFile file(QString::fromStdString(configFile()));
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray::fromStdString(json::dumpPretty(config.encode())));
    }

    Receiver& start()
    {
        // No OBS link unless a test asks for one: nothing may knock on a real OBS's port.
        if (!defaults.contains(OBSClient::kEnabledKey))
            defaults.set(OBSClient::kEnabledKey, false);
        receiver = std::make_unique<Receiver>(backends());
        return *receiver;
    }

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
