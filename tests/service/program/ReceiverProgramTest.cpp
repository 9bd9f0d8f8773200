// Starts the built corvane-receiver as a user would, in a private home, on the X display of
// tests/fixtures/with-xvfb.sh and again headless, and checks that it listens and logs.
#include "core/ReceiverApp.h"
#include "support/ReceiverProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>

#include <signal.h>

using namespace corvane;
using corvane::test::readAll;

namespace {

struct Run {
    bool desktop;
};

class ReceiverProgram : public ::testing::TestWithParam<Run> {};

// Asks the window to close as a window manager's close button does (WM_DELETE_WINDOW).
void askToClose(const QString& windowId);
// Whether the first window is stacked above the second (both on the root: no window manager).
bool stackedAbove(const QString& upper, const QString& lower);

// The visible windows with this title.
QString visibleWindows(const QString& title)
{
    QProcess search;
    search.start("xdotool", {"search", "--onlyvisible", "--name", title});
    search.waitForFinished(10000);
    return QString::fromUtf8(search.readAllStandardOutput()).trimmed();
}

} // namespace

TEST_P(ReceiverProgram, StartsListensAndLogs)
{
    QTemporaryDir home;
    const QString root = home.path();
    QProcessEnvironment env = test::receiverHome(root);
    if (!GetParam().desktop) {
        env.remove("DISPLAY");
    }

    QProcess receiver;
    receiver.setProcessEnvironment(env);
    // Its standard error is read: nothing may be written there for each event.
    receiver.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    receiver.start(test::receiverProgram(), {});
    ASSERT_TRUE(receiver.waitForStarted(10000));

    const QString logFile = root + "/state/CorvaneReceiver/CorvaneReceiver.log";
    const QRegularExpression ready(QStringLiteral("待ち受け開始（ポート (\\d+)）"));
    QRegularExpressionMatch match;
    const bool listening = QTest::qWaitFor([&] {
        match = ready.match(readAll(logFile));
        return match.hasMatch() || receiver.state() == QProcess::NotRunning;
    }, 30000);
    ASSERT_TRUE(listening && match.hasMatch()) << readAll(logFile).toStdString();
    const int port = match.captured(1).toInt();
    // The permission line is appended just after the listening line; wait for it, not for luck.
    const QString trustLine = GetParam().desktop ? QStringLiteral("キーを出す許可: あり\n")
                                                 : QStringLiteral("キーを出す許可: なし（");
    const QString otherTrustLine = GetParam().desktop ? QStringLiteral("キーを出す許可: なし")
                                                      : QStringLiteral("キーを出す許可: あり");
    EXPECT_TRUE(QTest::qWaitFor([&] { return readAll(logFile).contains(QStringLiteral("キーを出す許可: ")); }, 10000));
    const QString log = readAll(logFile);
    // 47800, or any free port after 47800 turned out to be taken on this machine.
    if (port != 47800) {
        EXPECT_TRUE(log.contains(QStringLiteral("待ち受け失敗: "))) << log.toStdString();
    }
    EXPECT_TRUE(log.contains(trustLine)) << log.toStdString();
    EXPECT_FALSE(log.contains(otherTrustLine)) << log.toStdString();
    EXPECT_TRUE(QFile::exists(root + "/config/CorvaneReceiver/config.json"));

    // A pad can connect, and is not thrown out on the spot.
    QTcpSocket pad;
    pad.connectToHost(QHostAddress::LocalHost, quint16(port));
    ASSERT_TRUE(pad.waitForConnected(5000));
    QTest::qWait(300);
    EXPECT_EQ(pad.state(), QAbstractSocket::ConnectedState);
    pad.disconnectFromHost();
    EXPECT_TRUE(QTest::qWaitFor([&] { return readAll(logFile).contains(QStringLiteral("切断: iPhone")); }, 5000));

    // More pads come and go: the windows follow, and standard error gets nothing more.
    QTest::qWait(300);
    const QByteArray errorsBefore = receiver.readAllStandardError();
    for (int i = 0; i < 10; ++i) {
        QTcpSocket another;
        another.connectToHost(QHostAddress::LocalHost, quint16(port));
        ASSERT_TRUE(another.waitForConnected(5000));
        another.write("{\"kind\":\"hello\",\"name\":\"Pad " + QByteArray::number(i) + "\",\"protocolVersion\":2}\n");
        another.waitForBytesWritten(1000);
        QTest::qWait(50);
        another.disconnectFromHost();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return readAll(logFile).contains(QStringLiteral("切断: Pad 9")); }, 10000));
    QTest::qWait(300);
    EXPECT_EQ(receiver.readAllStandardError().toStdString(), "");
    EXPECT_FALSE(errorsBefore.contains("propagateSizeHints")) << errorsBefore.toStdString();

    if (GetParam().desktop) {
        // No tray here: the menu window opened by itself, and the log says so once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return readAll(logFile).contains(QStringLiteral("システムトレイが無いため")); }, 5000));
        EXPECT_EQ(readAll(logFile).count(QStringLiteral("システムトレイが無いため、メニューを普通のウィンドウで開きました")), 1);
        const QString window = visibleWindows(QStringLiteral("Corvane 受信"));
        ASSERT_FALSE(window.isEmpty());
        // The user closes it: the program goes on.
        askToClose(window.section('\n', 0, 0));
        EXPECT_TRUE(QTest::qWaitFor([&] { return visibleWindows(QStringLiteral("Corvane 受信")).isEmpty(); }, 10000));
        EXPECT_EQ(receiver.state(), QProcess::Running);
    } else {
        // Headless: no window at all, so nothing says a tray is missing.
        EXPECT_FALSE(readAll(logFile).contains(QStringLiteral("システムトレイが無いため")));
    }

    // Started again, it only asks the running one to come forward, and ends at once.
    QProcess second;
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(test::receiverProgram(), {});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(readAll(logFile).count(QStringLiteral("待ち受け開始")), 1); // the second never listened
    EXPECT_EQ(receiver.state(), QProcess::Running);
    if (GetParam().desktop) {
        // ...and the first brings its settings window forward, and, with no tray to reach it
        // by, the window with "終了" that the user closed.
        const bool shown = QTest::qWaitFor([] { return !visibleWindows(QStringLiteral("Corvaneの設定")).isEmpty(); },
            60000); // the window and its model are made on this request: slow under the sanitizers
        EXPECT_TRUE(shown);
        EXPECT_TRUE(QTest::qWaitFor([] { return !visibleWindows(QStringLiteral("Corvane 受信")).isEmpty(); }, 10000));
        // In front of the settings window, which would cover it.
        EXPECT_TRUE(QTest::qWaitFor([] {
            return stackedAbove(visibleWindows(QStringLiteral("Corvane 受信")).section('\n', 0, 0),
                visibleWindows(QStringLiteral("Corvaneの設定")).section('\n', 0, 0));
        }, 10000));
    }

    // Asked to stop, it ends cleanly (under the sanitizers: without leaks).
    receiver.terminate();
    ASSERT_TRUE(receiver.waitForFinished(20000));
    EXPECT_EQ(receiver.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(receiver.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, ReceiverProgram, ::testing::Values(Run{true}, Run{false}),
    [](const auto& info) { return info.param.desktop ? "OnADesktop" : "Headless"; });

// Xlib last: its macros (None, Status, Bool) would clash with the code above.
#include <X11/Xlib.h>

namespace {

void askToClose(const QString& windowId)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window window = windowId.toULong();
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
}

bool stackedAbove(const QString& upper, const QString& lower)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    long up = -1;
    long low = -1;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) { // bottom to top
            if (children[i] == upper.toULong())
                up = i;
            if (children[i] == lower.toULong())
                low = i;
        }
        XFree(children);
    }
    XCloseDisplay(display);
    return up >= 0 && low >= 0 && up > low;
}

} // namespace

// Two starts at the same moment, headless: one runs, the other hands over and ends.
TEST(SingleInstance, TwoProgramStartsAtOnceLeaveExactlyOneRunning)
{
    QTemporaryDir home;
    const QString root = home.path();
    QProcessEnvironment env = test::receiverHome(root);
    env.remove("DISPLAY");

    std::array<std::unique_ptr<QProcess>, 2> starts;
    for (auto& start : starts) {
        start = std::make_unique<QProcess>();
        start->setProcessEnvironment(env);
        start->setProcessChannelMode(QProcess::ForwardedChannels);
    }
    for (auto& start : starts)
        start->start(test::receiverProgram(), {});
    for (auto& start : starts)
        ASSERT_TRUE(start->waitForStarted(10000));

    // One of them hands over and ends with success; the other keeps running.
    QProcess* ended = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (auto& start : starts)
            if (start->state() == QProcess::NotRunning)
                ended = start.get();
        return ended != nullptr;
    }, 60000));
    QProcess* running = ended == starts[0].get() ? starts[1].get() : starts[0].get();
    EXPECT_EQ(ended->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ended->exitCode(), 0);
    const QString logFile = root + "/state/CorvaneReceiver/CorvaneReceiver.log";
    ASSERT_TRUE(QTest::qWaitFor([&] { return readAll(logFile).contains(QStringLiteral("待ち受け開始")); }, 30000));
    QTest::qWait(500);
    EXPECT_EQ(running->state(), QProcess::Running);
    EXPECT_EQ(readAll(logFile).count(QStringLiteral("待ち受け開始")), 1) << readAll(logFile).toStdString();

    running->terminate();
    ASSERT_TRUE(running->waitForFinished(20000));
    EXPECT_EQ(running->exitCode(), 0);
}

// A second start while the first is stopped (SIGSTOP, as a hung program) cannot hand over: it says
// so on standard error and ends with a failure within its wait, and never listens itself.
TEST(SingleInstance, ASecondStartAgainstAStoppedFirstSaysSoAndFails)
{
    QTemporaryDir home;
    const QString root = home.path();
    QProcessEnvironment env = test::receiverHome(root);
    env.remove("DISPLAY");
    const QString logFile = test::receiverLog(root);

    QProcess first;
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start(test::receiverProgram(), {});
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return readAll(logFile).contains(QStringLiteral("待ち受け開始")); }, 30000));
    ASSERT_EQ(::kill(pid_t(first.processId()), SIGSTOP), 0);

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(test::receiverProgram(), {});
    ASSERT_TRUE(second.waitForStarted(10000));
    QElapsedTimer waited;
    waited.start();
    const bool ended = second.waitForFinished(int(std::chrono::milliseconds(SingleInstance::kPatience).count()) + 20000);
    ::kill(pid_t(first.processId()), SIGCONT);
    ASSERT_TRUE(ended);
    EXPECT_LT(waited.elapsed(), std::chrono::milliseconds(SingleInstance::kPatience).count() + 5000);
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(second.exitCode(), 0);
    const QString errors = QString::fromUtf8(second.readAllStandardError());
    EXPECT_TRUE(errors.contains(SingleInstance::kNoAnswer)) << errors.toStdString();
    EXPECT_EQ(readAll(logFile).count(QStringLiteral("待ち受け開始")), 1) << readAll(logFile).toStdString();

    // The first one, going on, is still the only one, and still answers.
    QProcess third;
    third.setProcessEnvironment(env);
    third.setProcessChannelMode(QProcess::ForwardedChannels);
    third.start(test::receiverProgram(), {});
    ASSERT_TRUE(third.waitForFinished(60000));
    EXPECT_EQ(third.exitCode(), 0);
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitCode(), 0);
}
