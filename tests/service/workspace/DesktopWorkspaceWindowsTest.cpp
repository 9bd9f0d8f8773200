// Runs under tests/fixtures/with-window-manager.sh: Xvfb managed by an EWMH window manager.
#include "TestApps.h"

#include <functional>

using namespace corvane;

namespace {
using DesktopWorkspaceWindows = test::TestApps;
using test::alive;
using test::contains;
} // namespace

TEST_F(DesktopWorkspaceWindows, OpeningARunningApplicationBringsItsWindowForward)
{
    ASSERT_TRUE(workspace.openApplication("org.example.Asker"));
    const std::uint32_t askerWindow = managedWindow(asker);
    ASSERT_NE(askerWindow, 0u);
    ASSERT_TRUE(workspace.openApplication("org.example.Other"));
    const std::uint32_t otherWindow = managedWindow(other);
    ASSERT_NE(otherWindow, 0u);

    // Each open of a running application activates its window instead of starting it again;
    // by id and by name alike. On a busy machine the window manager can let a request go while
    // it still settles its focus, so an open is asked again (never starting a second copy,
    // checked below) until the window is the active one.
    auto bringsForward = [&](const std::function<bool()>& open, std::uint32_t window) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!open())
                return false;
            if (QTest::qWaitFor([&] { return desktop.active() == window; }, 2000))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(bringsForward([&] { return workspace.openApplication("org.example.Other"); }, otherWindow));
    EXPECT_TRUE(bringsForward([&] { return workspace.openApplication("org.example.Asker"); }, askerWindow));
    EXPECT_TRUE(bringsForward([&] { return workspace.openApplicationNamed("Other"); }, otherWindow));

    QTest::qWait(300); // a second start would have written its line by now
    EXPECT_EQ(asker.pids().size(), 1u);
    EXPECT_EQ(other.pids().size(), 1u);
}

TEST_F(DesktopWorkspaceWindows, QuittingAsksEachWindowAndEndsOnlyWindowlessProcesses)
{
    ASSERT_TRUE(workspace.openApplication("org.example.Asker"));
    const std::uint32_t askerWindow = managedWindow(asker);
    ASSERT_NE(askerWindow, 0u);
    ASSERT_TRUE(workspace.openApplication("org.example.Other"));
    const std::uint32_t otherWindow = managedWindow(other);
    ASSERT_NE(otherWindow, 0u);
    const pid_t windowed = asker.pids().at(0);

    // A process of the same application without any window (a helper, a tray-less background
    // instance): only it gets SIGTERM.
    QProcess windowless;
    windowless.start(CORVANE_TEST_WINDOW, {"--log", asker.path, "--class", "Asker", "--no-window"});
    ASSERT_TRUE(windowless.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return asker.pids().size() == 2; }, 10000));
    const pid_t background = pid_t(windowless.processId());

    workspace.quitApplication("org.example.Asker");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !asker.with("asked").isEmpty(); }, 10000));
    EXPECT_TRUE(windowless.waitForFinished(10000));
    EXPECT_EQ(asker.with("term"), QStringList{QString::number(background) + " term"});
    EXPECT_EQ(asker.with("asked"), QStringList{QString::number(windowed) + " asked"});

    // The window that asks stays, its program runs on; the other program was not touched.
    QTest::qWait(300);
    EXPECT_TRUE(alive(windowed));
    EXPECT_TRUE(contains(desktop.managed(), askerWindow));
    EXPECT_TRUE(contains(desktop.managed(), otherWindow));
    EXPECT_EQ(other.lines().size(), 2); // start and window, nothing more
    EXPECT_TRUE(alive(other.pids().at(0)));
}
