#pragma once
// A receiver on fakes with the tray application around it: the Dock setting, the application's
// steps and the tray with its menu window, as the program makes them. Pads on loopback play pads
// on the network (they must pair).

#include "core/DockSetting.h"
#include "core/PairingStore.h"
#include "core/ReceiverApp.h"
#include "gui/shell/ReceiverMenu.h"
#include "gui/shell/ReceiverTray.h"
#include "model/Json.h"
#include "support/ReceiverHarness.h"
#include "support/TestPad.h"

#include <QLabel>
#include <QProcess>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace corvane::test {

struct TrayFixture {
    ReceiverHarness h;
    std::unique_ptr<DockSetting> dock;
    std::unique_ptr<ReceiverApp> app;
    std::unique_ptr<ReceiverTray> tray;
    int settingsShown = 0;

    Receiver& start()
    {
        Receiver& receiver = h.start();
        receiver.serverForTests().countsAsLocal = [](const PadServer::Session&) { return false; };
        dock = std::make_unique<DockSetting>(h.defaults, h.time);
        app = std::make_unique<ReceiverApp>(receiver, *dock);
        app->showSettingsWindow = [this] { ++settingsShown; };
        tray = std::make_unique<ReceiverTray>(*app);
        return receiver;
    }

    Receiver& receiver() { return *h.receiver; }

    // Before start(): devices paired earlier, as the pairing store keeps them.
    void storePairedDevices(const std::vector<std::string>& names)
    {
        Json::array_t list;
        for (std::size_t i = 0; i < names.size(); ++i)
            list.push_back(PairingStore::Device{"dev-" + std::to_string(i + 1), names[i],
                PairingStore::tokenHash("token-" + std::to_string(i + 1)), 0}
                               .encode());
        const std::string text = json::dumpCompact(Json(list));
        h.defaults.set(PairingStore::kKey, UserDefaults::Bytes(text.begin(), text.end()));
    }

    // Before start(): the OBS link switched on at a loopback port where nothing listens.
    void obsWithoutOBS()
    {
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        const std::int64_t port = closed.serverPort();
        closed.close();
        h.defaults.set(OBSClient::kEnabledKey, true);
        h.defaults.set(OBSClient::kPortKey, port);
    }
    // After start(): until the OBS status says it is not running.
    bool waitForOBSNotRunning()
    {
        return QTest::qWaitFor(
            [&] { return receiver().obsStatus().message == std::optional<std::string>(OBSClient::kNotRunning); }, 5000);
    }
    ReceiverMenu& menu() { return tray->menuWindow(); }

    // On a real X server with a tray: the icon's window as the tray put it, once shown there (Qt
    // does not know where that is); empty when none shows within 20 s.
    static QString trayIconWindow()
    {
        QString found;
        QTest::qWaitFor([&] {
            QProcess find;
            find.start("xdotool", {"search", "--onlyvisible", "--class", QCoreApplication::applicationName()});
            find.waitForFinished(10000);
            found = QString::fromUtf8(find.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).value(0);
            return !found.isEmpty();
        }, 20000);
        return found;
    }
    QString text(const char* name) { return menu().findChild<QLabel*>(QString::fromLatin1(name))->text(); }

    // A pad that says hello and waits for the code.
    std::unique_ptr<TestPad> waitingPad(const std::string& name, const std::string& deviceId)
    {
        auto pad = std::make_unique<TestPad>(receiver().port());
        EXPECT_TRUE(pad->waitConnected());
        pad->send(TestPad::hello(name, 2, deviceId));
        EXPECT_EQ(pad->kinds(2), (std::vector<std::string>{"hello", "pairingRequired"}));
        return pad;
    }

    // A pad that pairs with the code the menu window shows (the receiver's while it is hidden,
    // as a hidden window does not follow).
    std::unique_ptr<TestPad> pairedPad(const std::string& name, const std::string& deviceId)
    {
        auto pad = waitingPad(name, deviceId);
        std::string code = receiver().pairingCode();
        if (menu().isVisible()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return text("pairingCode").toStdString() == receiver().pairingCode(); }));
            code = text("pairingCode").toStdString();
        }
        pad->send(TestPad::pair(code));
        pad->expect(HostMessage::Kind::paired);
        pad->sync();
        return pad;
    }
};

} // namespace corvane::test
