// The tray window on a real X server of 1024×600 with a system tray (trayer), driven with real
// pointer events (xdotool): with 8 paired devices, a waiting pad and 8 activity lines it keeps
// inside the screen with "終了" in view and scrolls; a double click on "外す" removes that device
// alone; a click on the desktop or on the icon again closes it, with no window manager to take
// the activation away. Under a window manager (evilwm) and no tray, the window opened at the icon
// closes on a click on the desktop too.
#include "support/Screenshot.h"
#include "support/TrayFixture.h"

#include <QCursor>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QTest>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

namespace {

struct ReceiverTrayOnX : ::testing::Test, TrayFixture {
    // Runs xdotool with these arguments and waits for it.
    static bool xdotool(const QStringList& arguments)
    {
        QProcess run;
        run.start(QStringLiteral("xdotool"), arguments);
        return run.waitForFinished(10000) && run.exitCode() == 0;
    }
    static QStringList at(QPoint global)
    {
        return {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
            QString::number(global.y())};
    }
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (const auto& device : receiver().pairedDevices())
            out.push_back(device.name);
        return out;
    }
    QPushButton* unpair(const std::string& id)
    {
        auto* row = menu().findChild<QWidget*>(QString::fromStdString("device:" + id));
        return row ? row->findChild<QPushButton*>(QStringLiteral("unpair")) : nullptr;
    }
    static QPoint centre(QWidget* widget) { return widget->mapToGlobal(widget->rect().center()); }
};

TEST_F(ReceiverTrayOnX, ItFitsScrollsAndClosesOnClicksElsewhere)
{
    ASSERT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 20000));
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_EQ(screen->geometry().size(), QSize(1024, 600)) << "the fixture's screen";
    storePairedDevices({"Dev1", "Dev2", "Dev3", "Dev4", "Dev5", "Dev6", "Dev7", "Dev8"});
    start();
    tray->start();
    auto waiting = waitingPad("LanWait", "dev-w");
    for (int i = 1; i <= 8; ++i)
        receiver().logActivity("受信 " + std::to_string(i));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tray->icon().geometry().isEmpty(); }, 20000));

    const QString iconWindow = trayIconWindow();
    ASSERT_FALSE(iconWindow.isEmpty());
    const QStringList clickIcon = {"mousemove", "--sync", "--window", iconWindow, "11", "11", "click", "1"};
    ASSERT_TRUE(xdotool(clickIcon));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu().isVisible() && menu().windowHandle()->isExposed(); }, 10000));
    QTest::qWaitFor([&] { return menu().updateCount() > 1 && menu().frameGeometry().height() <= 600; }, 2000);

    // Inside the available area, "終了" in view, the rest scrolls.
    const QRect room = screen->availableGeometry();
    EXPECT_TRUE(room.contains(menu().frameGeometry())) << menu().frameGeometry().y() << "+" << menu().frameGeometry().height();
    auto* quit = menu().findChild<QPushButton*>(QStringLiteral("quit"));
    ASSERT_NE(quit, nullptr);
    EXPECT_FALSE(quit->visibleRegion().isEmpty());
    EXPECT_TRUE(room.contains(QRect(quit->mapToGlobal(QPoint()), quit->size())));
    QScrollBar* bar = menu().scrollArea().verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    saveScreenshot(screen->grabWindow(0), QStringLiteral("tray-window-1024x600-screen"));

    // The wheel over the list scrolls it.
    ASSERT_TRUE(xdotool(at(centre(unpair("dev-4"))) << "click" << "5"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() > 0; }, 5000));
    ASSERT_TRUE(xdotool(at(centre(unpair("dev-4"))) << "click" << "--repeat" << "3" << "4"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == 0; }, 5000));

    // A double click on Dev2's "外す", 300 ms between the clicks.
    QPushButton* second = unpair("dev-2");
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(menu().rect().contains(second->mapTo(&menu(), second->rect().center())));
    ASSERT_TRUE(xdotool(at(centre(second)) << "click" << "--repeat" << "2" << "--delay" << "300" << "1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return names().size() < 8; }, 5000));
    QTest::qWait(2 * ReceiverMenu::kActivityMs); // the second click's events, if any were to come
    EXPECT_EQ(names(), (std::vector<std::string>{"Dev1", "Dev3", "Dev4", "Dev5", "Dev6", "Dev7", "Dev8"}));
    EXPECT_TRUE(menu().isVisible());

    // A click on the desktop closes it; nothing else takes the activation here.
    ASSERT_TRUE(xdotool(at(QPoint(100, 500)) << "click" << "1"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu().isVisible(); }, 5000));
    // The icon opens it, and the icon again closes it.
    ASSERT_TRUE(xdotool(clickIcon));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu().isVisible() && menu().windowHandle()->isExposed(); }, 10000));
    ASSERT_TRUE(xdotool({"click", "1"})); // the pointer is still on the icon
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu().isVisible(); }, 5000));
    QTest::qWait(ReceiverMenu::kActivityMs);
    EXPECT_FALSE(menu().isVisible()) << "opened again by the same click";
}

// Run under evilwm without a tray: opened as at the icon, a click on the desktop closes it, while
// the window manager leaves the activation as it was.
TEST_F(ReceiverTrayOnX, UnderAWindowManagerADesktopClickClosesIt)
{
    if (QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_SKIP() << "for the run under a window manager without a tray";
    start();
    tray->openPopupAt(QRect(600, 0, 22, 22));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu().isVisible() && menu().windowHandle()->isExposed(); }, 10000));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&menu()));
    ASSERT_TRUE(xdotool(at(QPoint(100, 500)) << "click" << "1"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu().isVisible(); }, 5000));
}

} // namespace
