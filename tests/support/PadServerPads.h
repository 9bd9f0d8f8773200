#pragma once
// A pad server with a known configuration, and test pads that talk to it over loopback: as pads on
// this computer, or as pads on the network that must pair (a loopback pad listed in `lanPorts`
// does not count as local).

#include "model/Json.h"
#include "support/PadServerHarness.h"
#include "support/TestPad.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace corvane::test {

struct PadServerPads {
    static constexpr std::int64_t kRevision = 41;
    static inline const std::string kUntitledId = "0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9";

    PadServerHarness h;
    // Client ports of loopback pads that play pads on the network.
    std::set<std::uint16_t> lanPorts;

    // One scene, one page: "B1" ("Rec", taps ⌘C), "T1" (a toggle, "Light"), an untitled button
    // whose id is a UUID, and a folder "F" holding "F1" ("Vol", a 30 % volume preset that also
    // carries an offAction) and "F2" (a 70 % preset).
    static PadConfig configuration()
    {
        auto shortcut = [](std::uint16_t keyCode, std::vector<PadModifier> modifiers) {
            PadConfig::Action a;
            a.kind = PadConfig::ActionKind::shortcut;
            a.keys = PadConfig::KeyStroke{keyCode, std::move(modifiers)};
            return a;
        };
        auto preset = [](std::int64_t percent) {
            PadConfig::Action a;
            a.kind = PadConfig::ActionKind::system;
            a.percent = percent;
            return a;
        };
        PadConfig::Control rec("B1");
        rec.title = "Rec";
        rec.action = shortcut(8, {PadModifier::command});
        PadConfig::Control light("T1");
        light.kind = PadConfig::ControlKind::toggle;
        light.title = "Light";
        light.action = shortcut(0, {});
        PadConfig::Control untitled(kUntitledId);
        untitled.action = shortcut(1, {});
        PadConfig::Control vol("F1");
        vol.title = "Vol";
        vol.action = preset(30);
        vol.offAction = preset(5);
        PadConfig::Control loud("F2");
        loud.title = "Loud";
        loud.action = preset(70);
        PadConfig::Control folder("F");
        folder.kind = PadConfig::ControlKind::folder;
        folder.title = "Folder";
        folder.children = std::vector<PadConfig::Control>{vol, loud};

        PadConfig::Page page("G1");
        page.name = "1";
        page.controls = {rec, light, untitled, folder};
        PadConfig::Profile profile("P1");
        profile.name = "Scene";
        profile.pages = {page};
        PadConfig config;
        config.revision = kRevision;
        config.defaultProfileId = "P1";
        config.profiles = {profile};
        return config;
    }

    PadServer& start(const PadConfig& stored = configuration())
    {
        QDir().mkpath(QString::fromStdString(h.configFile()).section('/', 0, -2));
        QFile file(QString::fromStdString(h.configFile()));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(json::dumpPretty(stored.encode())));
        file.close();
        PadServer& server = h.start();
        server.countsAsLocal = [this](const PadServer::Session& s) {
            return s.isLocal() && !lanPorts.count(s.connection->peerPort());
        };
        return server;
    }

    PadServer& server() { return *h.server; }
    PadServerProbe inside() { return h.inside(); }

    std::unique_ptr<TestPad> connect(bool lan = false)
    {
        auto pad = std::make_unique<TestPad>(server().port());
        EXPECT_TRUE(pad->waitConnected());
        if (lan)
            lanPorts.insert(pad->socket().localPort());
        return pad;
    }

    // A protocol-2 pad on this computer that holds the stored configuration: authorised, its
    // first messages taken.
    std::unique_ptr<TestPad> localPad(const std::string& name)
    {
        auto pad = connect();
        pad->send(TestPad::hello(name, 2, "dev-" + name, std::nullopt, server().configStore().config().revision));
        EXPECT_EQ(pad->kinds(4), (std::vector<std::string>{"hello", "frontApp", "obsStatus", "status"}));
        return pad;
    }

    // A protocol-1 pad on this computer, its first messages taken.
    std::unique_ptr<TestPad> legacyPad(const std::string& name)
    {
        auto pad = connect();
        pad->send(TestPad::hello(name, std::nullopt));
        pad->expectLegacy(HostEvent::Kind::hello);
        pad->expectLegacy(HostEvent::Kind::frontApp);
        pad->expectLegacy(HostEvent::Kind::obsStatus);
        return pad;
    }

    // A pad on the network that pairs with the current code; its first messages taken, the
    // configuration included. `token` receives its token.
    std::unique_ptr<TestPad> pairedPad(const std::string& name, const std::string& deviceId,
                                       std::string* token = nullptr)
    {
        auto pad = connect(true);
        pad->send(TestPad::hello(name, 2, deviceId));
        EXPECT_EQ(pad->kinds(2), (std::vector<std::string>{"hello", "pairingRequired"}));
        pad->send(TestPad::pair(server().pairing().code()));
        auto paired = pad->expect(HostMessage::Kind::paired);
        if (token)
            *token = paired.token.value_or("");
        EXPECT_EQ(pad->kinds(4), (std::vector<std::string>{"frontApp", "obsStatus", "status", "config"}));
        return pad;
    }

    // Activity lines written since `from` lines were there.
    std::vector<std::string> linesSince(std::size_t from) const
    {
        auto lines = h.logLines();
        return std::vector<std::string>(lines.begin() + static_cast<long>(std::min(from, lines.size())), lines.end());
    }
};

} // namespace corvane::test
