#include "gui/shell/ReceiverMenu.h"

#include "editor/SettingsModel.h"
#include "gui/common/DockToggle.h"
#include "gui/shell/ReceiverTray.h"
#include "support/FakeOBSServer.h"
#include "support/FakeToolboxItems.h"
#include "support/TrayFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

struct ReceiverMenuTest : ::testing::Test, TrayFixture {
    QWidget* child(const char* name) { return menu().findChild<QWidget*>(QString::fromLatin1(name)); }
    QStringList recentShown()
    {
        QStringList out;
        for (auto* label : child("recentLog")->findChildren<QLabel*>())
            if (label->isVisibleTo(&menu()))
                out << label->text();
        return out;
    }
};

TEST_F(ReceiverMenuTest, LaysOutItsChildrenAtTheFixedWidth)
{
    h.interfaces.list = {{"wlan0", InterfaceAddress::Family::ipv4, true, false, "192.168.1.5"},
        {"eth0", InterfaceAddress::Family::ipv4, true, false, "10.0.0.2"}};
    Receiver& receiver = start();
    menu().show();
    EXPECT_EQ(menu().sections().size(), 21u);
    EXPECT_EQ(menu().width(), ReceiverMenu::kWidth);
    EXPECT_EQ(text("padsValue"), QStringLiteral("待っています（同じ Wi\u2011Fi で iPhone のアプリを開く）"));
    EXPECT_EQ(text("frontAppValue"), QStringLiteral("—"));
    const QString port = receiver.port() == 47800 ? QString() : ":" + QString::number(receiver.port());
    EXPECT_EQ(text("addressValue"), "192.168.1.5" + port + "\n10.0.0.2" + port);
    EXPECT_EQ(text("pairingCode"), QString::fromStdString(receiver.pairingCode()));
    EXPECT_EQ(text("settingsValue"), QString::number(receiver.config().profiles.size()) + QStringLiteral(" シーン・版 ")
            + QString::number(receiver.config().revision));
    EXPECT_FALSE(child("waitingText")->isVisible());
    EXPECT_FALSE(child("pairedDevices")->isVisible());
    EXPECT_FALSE(child("obsBox")->isVisible()); // OBS switched off
}

TEST_F(ReceiverMenuTest, ShowsWaitingPadsDevicesAndTheNewestLines)
{
    start();
    menu().show();
    auto waiting = waitingPad("Tab <b>", "dev-w");
    EXPECT_TRUE(child("waitingText")->isVisible());
    EXPECT_EQ(text("waitingText"), QStringLiteral("「Tab <b>」が番号を待っています。iPhone に上の 4 桁を入れてください。"));
    EXPECT_EQ(static_cast<QLabel*>(child("waitingText"))->textFormat(), Qt::PlainText);

    auto paired = pairedPad("Anna", "dev-a");
    EXPECT_EQ(text("padsValue"), QStringLiteral("Anna"));
    QApplication::processEvents();
    ASSERT_TRUE(child("pairedDevices")->isVisible());
    EXPECT_NE(menu().findChild<QWidget*>(QStringLiteral("device:dev-a")), nullptr);

    for (int i = 1; i <= 12; ++i)
        receiver().logActivity("line " + std::to_string(i) + std::string(200, 'x'));
    QApplication::processEvents();
    const QStringList lines = recentShown();
    ASSERT_EQ(lines.size(), 8);
    EXPECT_TRUE(lines.front().contains(QStringLiteral(" line 12x")));
    EXPECT_TRUE(lines.back().contains(QStringLiteral(" line 5x")));
    EXPECT_TRUE(lines.front().endsWith(QChar(0x2026))); // cut to one line
}

TEST_F(ReceiverMenuTest, UnpairForgetsTheDeviceAndClosesItsPad)
{
    start();
    menu().show();
    auto pad = pairedPad("Anna", "dev-a");
    QApplication::processEvents();
    auto* row = menu().findChild<QWidget*>(QStringLiteral("device:dev-a"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row->findChild<QPushButton*>(QStringLiteral("unpair")), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(receiver().pairedDevices().empty());
    EXPECT_TRUE(pad->waitClosed());
    QApplication::processEvents();
    EXPECT_EQ(menu().findChild<QWidget*>(QStringLiteral("device:dev-a")), nullptr);
}

TEST_F(ReceiverMenuTest, OBSControlsAndThePortField)
{
    start();
    menu().show();
    auto* obsSwitch = static_cast<QCheckBox*>(child("obsSwitch"));
    obsSwitch->setChecked(true);
    EXPECT_TRUE(receiver().obsSettings().enabled);
    QApplication::processEvents();
    EXPECT_TRUE(child("obsBox")->isVisible());

    auto* port = static_cast<QLineEdit*>(child("obsPort"));
    const auto before = receiver().obsSettings().port;
    struct Case {
        QString typed;
        std::int64_t kept;
    };
    for (const Case& c : {Case{"abc", before}, Case{"70000", before}, Case{"0", before}, Case{"4456", 4456}}) {
        port->setText(c.typed);
        emit port->editingFinished();
        EXPECT_EQ(receiver().obsSettings().port, c.kept) << c.typed.toStdString();
        EXPECT_EQ(port->text(), QString::number(c.kept)) << c.typed.toStdString();
    }

    auto* password = static_cast<QLineEdit*>(child("obsPassword"));
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    QTest::keyClicks(password, "pw");
    EXPECT_EQ(receiver().obsSettings().password, "pw");

    obsSwitch->setChecked(false);
    QApplication::processEvents();
    EXPECT_FALSE(child("obsBox")->isVisible());
    EXPECT_FALSE(receiver().obsSettings().enabled);
}

TEST_F(ReceiverMenuTest, TrayIconFollowsAuthorisedPadsOnly)
{
    start();
    EXPECT_EQ(tray->iconName(), QStringLiteral(":/MenuBarOff"));
    EXPECT_FALSE(tray->icon().icon().isNull()); // the artwork is in the resources
    auto waiting = waitingPad("Tab", "dev-w");
    EXPECT_EQ(tray->iconName(), QStringLiteral(":/MenuBarOff"));
    EXPECT_EQ(settingsShown, 1);
    auto pad = pairedPad("Anna", "dev-a");
    EXPECT_EQ(tray->iconName(), QStringLiteral(":/MenuBarOn"));
    pad.reset();
    ASSERT_TRUE(FakeOBSServer::waitFor([&] { return receiver().clients().empty(); }));
    EXPECT_EQ(tray->iconName(), QStringLiteral(":/MenuBarOff"));
}

TEST_F(ReceiverMenuTest, DockMenuIsTakenWhenItOpens)
{
    start();
    auto texts = [&] {
        tray->rebuildDockMenu();
        QStringList out;
        for (QAction* action : tray->dockMenu().actions())
            out << (action->isSeparator() ? QStringLiteral("--") : action->text() + (action->isEnabled() ? "" : " (off)"));
        return out;
    };
    const QString code = QString::fromStdString(receiver().pairingCode());
    EXPECT_EQ(texts(), (QStringList{"ペアリングの番号：" + code + " (off)", "iPhone/iPad：待っています (off)", "--", "設定を開く…"}));

    auto a = pairedPad("Anna", "dev-a");
    auto b = pairedPad("Ben", "dev-b");
    const QString newCode = QString::fromStdString(receiver().pairingCode());
    EXPECT_EQ(texts(), (QStringList{"ペアリングの番号：" + newCode + " (off)", "つながっている：Anna、Ben (off)", "--", "設定を開く…"}));
    const int before = settingsShown;
    tray->dockMenu().actions().back()->trigger();
    EXPECT_EQ(settingsShown, before + 1);
}

TEST_F(ReceiverMenuTest, WithoutATrayTheWindowOpensAndSaysSoOnce)
{
    start();
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()); // offscreen has none
    tray->start();
    EXPECT_TRUE(menu().isVisible());
    EXPECT_EQ(menu().windowTitle(), QStringLiteral("Corvane 受信"));
    menu().close(); // closing hides it; the program goes on
    EXPECT_FALSE(menu().isVisible());
    const auto lines = h.logLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(ReceiverTray::kNoTrayLine)), 1);
}

TEST_F(ReceiverMenuTest, ButtonsAskForSettingsAndQuit)
{
    start();
    menu().show();
    QSignalSpy quit(tray.get(), &ReceiverTray::quitRequested);
    QTest::mouseClick(menu().findChild<QPushButton*>(QStringLiteral("openSettings")), Qt::LeftButton);
    EXPECT_EQ(settingsShown, 1);
    QTest::mouseClick(menu().findChild<QPushButton*>(QStringLiteral("quit")), Qt::LeftButton);
    EXPECT_EQ(quit.count(), 1);
    QTest::mouseClick(menu().findChild<QPushButton*>(QStringLiteral("openAccessibilitySettings")), Qt::LeftButton);
    EXPECT_TRUE(h.logged("この環境にはキー入力の許可の設定画面がありません"));
}

TEST_F(ReceiverMenuTest, TwoDockSwitchesShowOneValue)
{
    start();
    DockToggle other(*dock);
    auto* mine = menu().findChild<DockToggle*>();
    ASSERT_NE(mine, nullptr);
    EXPECT_TRUE(mine->isChecked());
    EXPECT_EQ(mine->text(), QStringLiteral("Dock に表示する"));
    EXPECT_EQ(mine->toolTip(), QStringLiteral("Dock にアイコンを出し、押すと設定画面を開きます。メニューバーのアイコンはいつも出ます"));
    other.click();
    EXPECT_FALSE(mine->isChecked());
    EXPECT_FALSE(other.isChecked());
    EXPECT_EQ(h.defaults.boolValue(DockSetting::kKey), false);
    mine->click();
    EXPECT_TRUE(other.isChecked());
}

TEST_F(ReceiverMenuTest, QuitSavesAnEditMadeAMomentBefore)
{
    h.store(PadConfig{});
    start();
    FakeToolboxItems toolbox;
    SettingsModel model(receiver(), h.time, toolbox);
    app->flushPendingSave = [&model] { model.flushPendingSave(); };
    model.newProfile();
    h.time.advance(100ms); // the autosave waits longer than this
    app->aboutToQuit();
    QFile file(QString::fromStdString(h.configFile()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("新しいシーン"));
}

} // namespace
