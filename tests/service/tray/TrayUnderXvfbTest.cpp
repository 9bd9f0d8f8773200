// The tray icon in a real system tray (trayer on Xvfb): it is embedded, a click on it opens the
// menu window, and a pad on the network pairs with the code that window shows.
#include "support/Screenshot.h"
#include "support/TrayFixture.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QCursor>
#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

namespace {

struct TrayUnderXvfb : ::testing::Test, TrayFixture {};

TEST_F(TrayUnderXvfb, IconIsEmbeddedAndAClickOpensTheWindowWithTheCode)
{
    ASSERT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 20000));
    start();
    tray->start();
    EXPECT_FALSE(menu().isVisible()); // a tray: no window at start
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tray->icon().geometry().isEmpty(); }, 20000));
    EXPECT_EQ(tray->iconName(), QStringLiteral(":/MenuBarOff"));

    const QString iconWindow = trayIconWindow();
    ASSERT_FALSE(iconWindow.isEmpty());
    QProcess click;
    click.start("xdotool", {"mousemove", "--sync", "--window", iconWindow, "11", "11", "click", "1"});
    ASSERT_TRUE(click.waitForFinished(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu().isVisible(); }, 10000));
    // It opens under the icon, in the screen.
    const QPoint clickedAt = QCursor::pos();
    const QRect popup = menu().frameGeometry();
    EXPECT_LE(popup.left(), clickedAt.x());
    EXPECT_GE(popup.right(), clickedAt.x());
    EXPECT_GT(popup.top(), clickedAt.y());
    EXPECT_LT(popup.top(), clickedAt.y() + 40);
    EXPECT_LE(popup.right(), QGuiApplication::primaryScreen()->geometry().right());

    auto pad = pairedPad("Anna の iPad", "dev-a"); // with the code the window shows
    EXPECT_EQ(receiver().clients(), std::vector<std::string>{"Anna の iPad"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return tray->iconName() == QStringLiteral(":/MenuBarOn"); }, 5000));

    if (screenshotsWanted()) {
        QTest::qWait(300); // let the tray draw the new icon
        const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
        const QDir dir(qEnvironmentVariable("CORVANE_SCREENSHOT_DIR"));
        QDir().mkpath(dir.path());
        EXPECT_TRUE(screen.save(dir.filePath(QStringLiteral("tray-xvfb-screen.png")), "PNG"));
    }
}

} // namespace
