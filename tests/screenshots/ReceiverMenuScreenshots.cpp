// Pictures of the tray's menu window and Dock menu in their states.

#include "support/FakeOBSServer.h"
#include "support/Screenshot.h"
#include "support/TrayFixture.h"

#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QWindow>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

// Joins the gtest fixture with the tray's. A test first sets what the receiver is to find
// (addresses, port, trust, OBS settings), then calls start(), and only then connects pads or logs
// activity.
struct ReceiverMenuScreenshots : ::testing::Test, TrayFixture {
    void addresses()
    {
        h.interfaces.list = {{"wlan0", InterfaceAddress::Family::ipv4, true, false, "192.168.1.23"},
            {"eth0", InterfaceAddress::Family::ipv4, true, false, "10.0.0.8"}};
    }
    // Without screenshots wanted this returns early, while the test's other checks still run. When
    // they are wanted, an empty result from saveScreenshot() fails the test.
    void shoot(QWidget& widget, const char* name)
    {
        if (!screenshotsWanted())
            return;
        EXPECT_FALSE(saveScreenshot(widget, QString::fromLatin1(name)).isEmpty());
    }
};

TEST_F(ReceiverMenuScreenshots, Idle)
{
    addresses();
    start();
    ASSERT_TRUE(receiver().listening());
    shoot(menu(), "tray-menu-idle");
}

TEST_F(ReceiverMenuScreenshots, Preparing)
{
    // Its port is taken: no listener until the next try.
    QTcpServer taken;
    // No port is given, so the system picks a free one and serverPort() tells which. `taken` lives
    // to the end of the test and holds the port throughout.
    ASSERT_TRUE(taken.listen(QHostAddress::Any));
    h.preferredPort = taken.serverPort();
    start();
    ASSERT_FALSE(receiver().listening());
    menu().show();
    EXPECT_EQ(text("padsValue"), QStringLiteral("準備中…"));
    shoot(menu(), "tray-menu-preparing");
}

TEST_F(ReceiverMenuScreenshots, Busy)
{
    FakeOBSServer obs;
    obs.scenes = {{"配信メイン", 0}};
    obs.currentScene = "配信メイン";
    obs.recording = true;
    h.defaults.set(OBSClient::kEnabledKey, true);
    // The fake server's port is known only once `obs` exists, and it has to be in the defaults
    // before start().
    h.defaults.set(OBSClient::kPortKey, std::int64_t(obs.port()));
    addresses();
    start();
    // The connection comes up while events run, so this waits for both the connected flag and a
    // scene; the picture could otherwise catch a state in between.
    ASSERT_TRUE(FakeOBSServer::waitFor([&] { return receiver().obsStatus().connected && receiver().obsStatus().scene; }));
    auto a = pairedPad("Anna の iPad", "dev-a");
    auto b = pairedPad("Ben の iPhone", "dev-b");
    // This pad only waits for pairing, so the count of paired devices below stays at 2.
    auto w = waitingPad("Chika のタブレット", "dev-c");
    for (int i = 1; i <= 12; ++i)
        receiver().logActivity("ボタン " + std::to_string(i) + " を押しました: Anna の iPad で とても長い説明の行");
    QApplication::processEvents();
    ASSERT_EQ(receiver().pairedDevices().size(), 2u);
    shoot(menu(), "tray-menu-busy");
}

TEST_F(ReceiverMenuScreenshots, NotTrusted)
{
    h.input.isTrusted = false;
    addresses();
    start();
    ASSERT_FALSE(receiver().trusted());
    shoot(menu(), "tray-menu-not-trusted");
}

TEST_F(ReceiverMenuScreenshots, OBSNotRunningAndALongDeviceName)
{
    // Opened for the first time while OBS is switched on but not running: its status takes two
    // lines; a long device name ends in "…".
    obsWithoutOBS();
    addresses();
    start();
    ASSERT_TRUE(waitForOBSNotRunning());
    // The name has 214 characters: 14 in the literal and 200 times X.
    auto a = pairedPad("とても長い名前のタブレット " + std::string(200, 'X'), "dev-long");
    auto b = pairedPad("Ben の iPhone", "dev-b");
    shoot(menu(), "tray-menu-obs-not-running");
}

TEST_F(ReceiverMenuScreenshots, AfterUnpairing)
{
    addresses();
    start();
    auto a = pairedPad("Anna の iPad", "dev-a");
    auto b = pairedPad("Ben の iPhone", "dev-b");
    menu().show();
    QTest::qWait(50);
    // The row is found by its object name, "device:" and the device id, and the button is searched
    // for inside that row. So dev-a is unpaired and dev-b remains.
    QTest::mouseClick(menu().findChild<QWidget*>(QStringLiteral("device:dev-a"))->findChild<QPushButton*>(QStringLiteral("unpair")),
        Qt::LeftButton);
    QTest::qWait(50);
    ASSERT_EQ(receiver().pairedDevices().size(), 1u);
    // The pointer leaves the list: it closes up.
    QCursor::setPos(menu().mapToGlobal(QPoint(10, 10)));
    // setPos() moves the platform's cursor, while this hands the move to the window directly.
    QTest::mouseMove(menu().windowHandle(), QPoint(10, 10));
    QTest::qWait(50);
    shoot(menu(), "tray-menu-after-unpair");
}

// As high as a 1024×600 screen under a panel leaves it: the window scrolls, "終了" stays below.
TEST_F(ReceiverMenuScreenshots, OnASmallScreen)
{
    addresses();
    // Stored before start(), so these eight are paired from the beginning and only the ninth pad
    // has to connect.
    storePairedDevices({"Anna の iPad", "Ben の iPhone", "Chika のタブレット", "Dai の iPad mini", "Emi の iPhone",
        "Fumi の iPad", "Goro の Pixel", "Hana の iPad Pro"});
    start();
    auto w = waitingPad("Ito のタブレット", "dev-w");
    for (int i = 1; i <= 8; ++i)
        receiver().logActivity("ボタン " + std::to_string(i) + " を押しました: Anna の iPad で とても長い説明の行");
    menu().setHeightLimit(560);
    menu().show();
    QApplication::processEvents();
    // A scroll bar's maximum is above 0 only when the content is higher than the visible area, so
    // this proves that the window scrolls.
    ASSERT_GT(menu().scrollArea().verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(menu().height(), 560);
    shoot(menu(), "tray-menu-small-screen");
}

TEST_F(ReceiverMenuScreenshots, DockMenuWithTwoPads)
{
    start();
    auto a = pairedPad("Anna の iPad", "dev-a");
    auto b = pairedPad("Ben の iPhone", "dev-b");
    tray->rebuildDockMenu();
    QMenu& menu = tray->dockMenu();
    // The menu is never popped up here, so it has to be given its size before it is grabbed.
    menu.adjustSize();
    shoot(menu, "tray-dock-menu");
}

TEST_F(ReceiverMenuScreenshots, IconsOnLightAndDarkPanels)
{
    // Four cells of 30 pixels, two light and two dark. The two fills cover all 120 pixels, which
    // matters because a new QImage starts with undefined content.
    QImage panel(4 * 30, 30, QImage::Format_ARGB32);
    {
        QPainter p(&panel);
        p.fillRect(0, 0, 60, 30, QColor(0xf2, 0xf2, 0xf2));
        p.fillRect(60, 0, 60, 30, QColor(0x2a, 0x2a, 0x2a));
        int x = 4;
        for (const char* name : {":/MenuBarOn", ":/MenuBarOff", ":/MenuBarOn", ":/MenuBarOff"}) {
            const QPixmap icon = QIcon(QString::fromLatin1(name)).pixmap(22, 22);
            ASSERT_FALSE(icon.isNull()) << name;
            // A 22-pixel icon in a 30-pixel cell leaves 4 pixels on each side: x runs through 4,
            // 34, 64 and 94, giving on and off on light, then on and off on dark.
            p.drawPixmap(x, 4, icon);
            x += 30;
        }
    }
    QLabel label;
    // The inner block has ended the painter by now, so the image is finished before it is copied.
    label.setPixmap(QPixmap::fromImage(panel));
    label.setFixedSize(panel.size());
    shoot(label, "tray-icons-22px");
}

} // namespace
