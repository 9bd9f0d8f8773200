// Runs under tests/fixtures/with-xvfb.sh: an X server that no window manager manages.
#include "TestApps.h"

using namespace corvane;

namespace {
using NoWindowManager = test::TestApps;
using test::alive;
} // namespace

TEST_F(NoWindowManager, OpeningStartsTheApplicationAsThereIsNoOneToAsk)
{
    ASSERT_TRUE(workspace.openApplication("org.example.Asker"));
    ASSERT_NE(shownWindow(asker), 0u);
    ASSERT_TRUE(workspace.openApplication("org.example.Asker"));
    // Both copies append to the same log, so the second start shows as a second "start" line with
    // its own process id.
    EXPECT_TRUE(QTest::qWaitFor([&] { return asker.pids().size() == 2; }, 10000));
}

TEST_F(NoWindowManager, QuittingAsksTheWindowItselfAndEndsOnlyWindowlessProcesses)
{
    ASSERT_TRUE(workspace.openApplication("org.example.Asker"));
    const std::uint32_t window = shownWindow(asker);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(workspace.openApplication("org.example.Other"));
    ASSERT_NE(shownWindow(other), 0u);
    // Read before the windowless process starts, while the log holds a single "start" line.
    const pid_t windowed = asker.pids().at(0);
    QProcess windowless;
    windowless.start(CORVANE_TEST_WINDOW, {"--log", asker.path, "--class", "Asker", "--no-window"});
    ASSERT_TRUE(windowless.waitForStarted());
    // The program sets its SIGTERM handler before it logs "start"; waitForStarted alone could let
    // the signal come too early to leave a "term" line.
    ASSERT_TRUE(QTest::qWaitFor([&] { return asker.pids().size() == 2; }, 10000));
    const qint64 background = windowless.processId();

    workspace.quitApplication("org.example.Asker");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !asker.with("asked").isEmpty(); }, 10000));
    // The handler writes "term" before it exits, so the line is in the log once the process has
    // finished.
    EXPECT_TRUE(windowless.waitForFinished(10000));
    EXPECT_EQ(asker.with("asked"), QStringList{QString::number(windowed) + " asked"});
    EXPECT_EQ(asker.with("term"), QStringList{QString::number(background) + " term"});
    QTest::qWait(300); // nothing more may follow
    EXPECT_TRUE(alive(windowed));
    EXPECT_TRUE(desktop.viewable(window));
    // The "start" and "window" lines; a request to close or a SIGTERM would add a third.
    EXPECT_EQ(other.lines().size(), 2);
}
