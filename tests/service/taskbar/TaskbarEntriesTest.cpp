// The settings window's taskbar entry on a real X server (tests/fixtures/with-xvfb.sh, no window
// manager): what xprop reads of its _NET_WM_STATE follows the "showInDock" switch, before and
// after the window is shown.
#include "core/DockSetting.h"
#include "editor/SettingsModel.h"
#include "gui/settings/SettingsWindow.h"
#include "platform/linux/X11TaskbarEntries.h"
#include "support/FakeToolboxItems.h"
#include "support/ReceiverHarness.h"

#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

using namespace corvane;

namespace {

QString wmState(QWidget& window)
{
    QProcess xprop;
    xprop.start("xprop", {"-id", QString::number(window.winId()), "_NET_WM_STATE"});
    if (!xprop.waitForFinished(10000))
        return QStringLiteral("(xprop did not finish)");
    return QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
}

bool skips(QWidget& window)
{
    const QString state = wmState(window);
    return state.contains("_NET_WM_STATE_SKIP_TASKBAR") && state.contains("_NET_WM_STATE_SKIP_PAGER");
}

} // namespace

TEST(X11TaskbarEntries, TheSettingsWindowCarriesTheSkipStateWhileTheSwitchIsOff)
{
    test::ReceiverHarness harness;
    test::FakeToolboxItems tools;
    Receiver& receiver = harness.start();
    SettingsModel model(receiver, harness.time, tools);
    DockSetting dock(harness.defaults, harness.time);
    X11TaskbarEntries taskbar;
    dock.setShow(false);

    SettingsWindow window(model, receiver, harness.defaults);
    window.followDock(dock, taskbar);
    EXPECT_TRUE(skips(window)) << wmState(window).toStdString(); // before it is ever shown
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(skips(window)) << wmState(window).toStdString();

    // Switched on while shown: the entry comes back; off again: gone again.
    dock.setShow(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !skips(window); }, 5000)) << wmState(window).toStdString();
    dock.setShow(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return skips(window); }, 5000)) << wmState(window).toStdString();

    // Hidden and shown again, it keeps the state it should have.
    window.hide();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(skips(window)) << wmState(window).toStdString();
}

TEST(X11TaskbarEntries, OtherStatesOfTheWindowAreKept)
{
    QWidget window;
    window.setWindowFlag(Qt::WindowStaysOnTopHint);
    X11TaskbarEntries taskbar;
    taskbar.setShown(window.winId(), false);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(skips(window));
    EXPECT_TRUE(wmState(window).contains("_NET_WM_STATE_ABOVE")) << wmState(window).toStdString();
    taskbar.setShown(window.winId(), true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !skips(window); }, 5000));
    EXPECT_TRUE(wmState(window).contains("_NET_WM_STATE_ABOVE")) << wmState(window).toStdString();
}
