// Starts the built corvane-receiver as a user would, in a private home, on the X display of
// tests/fixtures/with-xvfb.sh and again headless, and checks that it listens and logs.
#include "platform/AppInfo.h"
#include "platform/linux/SystemServices.h"
#include "platform/UserDefaults.h"
#include "platform/linux/XdgPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <array>
#include <memory>

using namespace corvane;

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

QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The program's environment in a private home under `root`.
QProcessEnvironment privateHome(const QString& root)
{
    // No OBS link: nothing may knock on a real OBS's port. Stored where the program will look.
    const XdgPaths paths([&root](const char* name) -> std::optional<std::string> {
        if (std::string_view(name) == "XDG_CONFIG_HOME")
            return root.toStdString() + "/config";
        return std::nullopt;
    });
    EXPECT_TRUE(openUserDefaults(paths, kAppIdentifier)->set("obsEnabled", false));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", root);
    env.insert("XDG_CONFIG_HOME", root + "/config");
    env.insert("XDG_STATE_HOME", root + "/state");
    env.insert("XDG_DATA_HOME", root + "/data");
    env.insert("LANGUAGE", "ja");
    // Its own runtime folder: the one-instance socket of another run must not answer.
    QDir().mkpath(root + "/run");
    QFile::setPermissions(root + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert("XDG_RUNTIME_DIR", root + "/run");
    // No mDNS daemon and no keyring reachable: the program must do without both.
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + root + "/no-system-bus");
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + root + "/no-session-bus");
    env.remove("QT_QPA_PLATFORM");
    return env;
}

QString program()
{
    return QCoreApplication::applicationDirPath() + "/../corvane-receiver";
}

} // namespace

TEST_P(ReceiverProgram, StartsListensAndLogs)
{
    QTemporaryDir home;
    const QString root = home.path();
    QProcessEnvironment env = privateHome(root);
    if (!GetParam().desktop) {
        env.remove("DISPLAY");
    }

    QProcess receiver;
    receiver.setProcessEnvironment(env);
    // Its standard error is read: nothing may be written there for each event.
    receiver.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    receiver.start(program(), {});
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
    second.start(program(), {});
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
    QProcessEnvironment env = privateHome(root);
    env.remove("DISPLAY");

    std::array<std::unique_ptr<QProcess>, 2> starts;
    for (auto& start : starts) {
        start = std::make_unique<QProcess>();
        start->setProcessEnvironment(env);
        start->setProcessChannelMode(QProcess::ForwardedChannels);
    }
    for (auto& start : starts)
        start->start(program(), {});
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
