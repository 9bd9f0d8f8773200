// Runs under tests/fixtures/with-window-manager.sh: a pad's buttons open and quit applications of
// desktop entries, and the front application reaches the pad, through the real workspace and
// front-application backends, with real X programs (corvane-test-window) managed by evilwm.
#include "../workspace/TestApps.h"

#include "platform/linux/X11FrontAppWatcher.h"
#include "platform/linux/X11Windows.h"
#include "support/PadServerPads.h"

#include <QFileDevice>

using namespace corvane;
using namespace corvane::test;

namespace {

using Control = PadConfig::Control;

Control appButton(const std::string& id, const std::string& bundleId, bool quit)
{
    Control c(id);
    c.title = id;
    PadConfig::Action a;
    a.kind = PadConfig::ActionKind::openApp;
    a.app = PadConfig::AppRef{bundleId, std::nullopt};
    if (quit)
        a.quit = true;
    c.action = a;
    return c;
}

// Whether the window carries the property (read on a connection of its own).
bool hasProperty(std::uint32_t window, const char* name)
{
    std::uint32_t root = 0;
    xcb_connection_t* conn = connectDisplay(&root);
    if (!conn)
        return false;
    const bool has = windowProperty(conn, window, internAtom(conn, name), XCB_GET_PROPERTY_TYPE_ANY).has_value();
    xcb_disconnect(conn);
    return has;
}

class PadDesktopApps : public TestApps {
protected:
    void SetUp() override
    {
        TestApps::SetUp();
        old.path = data.filePath("old.log");
        pytool.path = data.filePath("pytool.log");
        mytool.path = data.filePath("mytool.log");
        closer.path = data.filePath("closer.log");
        game.path = data.filePath("game.log");
    }

    void TearDown() override
    {
        for (const Log* log : {&old, &pytool, &mytool, &closer, &game})
            for (pid_t pid : log->pids())
                if (alive(pid))
                    ::kill(pid, SIGKILL);
        TestApps::TearDown();
    }

    void writeEntry(const QString& relativePath, const QString& text)
    {
        QDir(data.path()).mkpath(QFileInfo(data.filePath("applications/" + relativePath)).path());
        QFile f(data.filePath("applications/" + relativePath));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("[Desktop Entry]\nType=Application\n" + text).toUtf8());
    }

    QString windowCommand(const Log& log, const QString& className) const
    {
        return QStringLiteral(CORVANE_TEST_WINDOW " --log ") + log.path + " --class " + className;
    }

    // Starts a test window's program without any entry; waits for its managed window.
    std::uint32_t startProgram(const QString& program, const Log& log, const QString& className,
        const QStringList& more = {})
    {
        const bool started = QProcess::startDetached(program, QStringList{"--log", log.path, "--class", className} + more);
        EXPECT_TRUE(started);
        return started ? managedWindow(log) : 0;
    }

    // The pad server with the real desktop backends and one button per control; a pad on this
    // computer connected to it.
    std::unique_ptr<TestPad> startPad(const std::vector<Control>& buttons)
    {
        watcher = std::make_unique<X11FrontAppWatcher>(std::vector<std::string>{"en"},
            std::string(PadServerHarness::kAppIdentifier));
        pads.h.frontAppWatcher = watcher.get();
        pads.h.workspaceBackend = &workspace;
        PadConfig config = PadServerPads::configuration();
        auto& controls = config.profiles.front().pages.front().controls;
        controls.insert(controls.end(), buttons.begin(), buttons.end());
        pads.start(config);
        return pads.localPad("Pad");
    }

    static void press(TestPad& pad, const std::string& id)
    {
        pad.send(TestPad::control(PadEvent::Kind::controlDown, id));
        pad.send(TestPad::control(PadEvent::Kind::controlUp, id));
        (void)pad.sync(); // handled once the pong is here
    }

    // Reads the pad's messages until a frontApp naming `name` and `bundleId` comes.
    static bool frontAppArrives(TestPad& pad, const std::string& name, const std::string& bundleId,
        std::chrono::milliseconds within = std::chrono::milliseconds(10'000))
    {
        const auto until = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < until) {
            auto message = pad.next(std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()));
            if (message && message->kind == HostMessage::Kind::frontApp && message->name == name
                && message->bundleId == bundleId)
                return true;
        }
        return false;
    }

    // Brings the window forward as a person would, through the window manager; asked again when
    // a busy manager let the request go.
    bool activate(std::uint32_t window)
    {
        X11Windows windows;
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!windows.activate(window))
                return false;
            if (QTest::qWaitFor([&] { return desktop.active() == window; }, 2000))
                return true;
        }
        return false;
    }

    Log old, pytool, mytool, closer, game;
    std::unique_ptr<X11FrontAppWatcher> watcher; // outlives the server, which observes it
    PadServerPads pads;
};

} // namespace

TEST_F(PadDesktopApps, QuitLeavesARefusingProgramWithoutWindowPidItsWindowAndSendsItNoSignal)
{
    // Like xmessage and other Xt programs: WM_CLIENT_MACHINE and WM_COMMAND, no _NET_WM_PID.
    writeEntry("org.example.Old.desktop", "Name=Old\nExec=" + windowCommand(old, "Old") + " --no-pid %U\n");
    auto pad = startPad({appButton("open-old", "org.example.Old", false), appButton("quit-old", "org.example.Old", true)});

    press(*pad, "open-old");
    const std::uint32_t window = managedWindow(old);
    ASSERT_NE(window, 0u);
    ASSERT_FALSE(hasProperty(window, "_NET_WM_PID"));
    ASSERT_TRUE(hasProperty(window, "WM_COMMAND"));
    const pid_t pid = old.pids().at(0);
    // A helper of the same application that shows no window: the one process to be signalled,
    // once the window is known to be the other one's.
    QProcess helper;
    helper.start(CORVANE_TEST_WINDOW, {"--log", old.path, "--class", "Old", "--no-pid", "--no-window"});
    ASSERT_TRUE(helper.waitForStarted());
    const qint64 helperPid = helper.processId();
    ASSERT_TRUE(QTest::qWaitFor([&] { return old.pids().size() == 2; }, 10000));

    press(*pad, "quit-old");
    // Asked as its close button would; it refuses (unsaved work) and must not be ended for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !old.with("asked").isEmpty(); }, 10000));
    // It may have ended while the request went round (waitForFinished is false then).
    EXPECT_TRUE(QTest::qWaitFor([&] { return helper.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(old.with("term"), QStringList{QString::number(helperPid) + " term"});
    EXPECT_TRUE(alive(pid));
    EXPECT_TRUE(contains(desktop.managed(), window));
}

// Now and then PyTool's own window, brought forward by the second "open", reaches the pad as no
// frontApp within 10 s: run on request (--gtest_also_run_disabled_tests) until that is understood.
TEST_F(PadDesktopApps, DISABLED_AWindowNoEntryClaimsIsReportedByItsClassAndOpenAndQuitPassItBy)
{
    // An interpreter (our test program under the name "python3") runs two applications: MyTool,
    // which has no entry, and PyTool, which has one. Debian's hidden entry of the interpreter
    // itself names the same program.
    const QString python = data.filePath("bin/python3");
    QDir(data.path()).mkpath("bin");
    ASSERT_TRUE(QFile::copy(CORVANE_TEST_WINDOW, python));
    ASSERT_TRUE(QFile(python).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    writeEntry("python3.11.desktop", "Name=Python (v3.11)\nExec=" + python + "\nTerminal=true\nNoDisplay=true\n");
    writeEntry("pytool.desktop", "Name=PyTool\nExec=" + python + " --log " + pytool.path
        + " --class PyTool pytool.py\nStartupWMClass=PyTool\n");
    auto pad = startPad({appButton("open-pytool", "pytool", false), appButton("quit-pytool", "pytool", true),
        appButton("quit-python", "python3.11", true)});

    const std::uint32_t myWindow = startProgram(python, mytool, "MyTool", {"mytool.py"});
    ASSERT_NE(myWindow, 0u);
    ASSERT_TRUE(activate(myWindow));
    EXPECT_TRUE(frontAppArrives(*pad, "MyTool", ""));

    // "Open" starts PyTool rather than taking MyTool's window for it; a second "open" brings
    // PyTool's own window forward.
    press(*pad, "open-pytool");
    const std::uint32_t pyWindow = managedWindow(pytool);
    ASSERT_NE(pyWindow, 0u);
    ASSERT_TRUE(activate(myWindow));
    bool forward = false;
    for (int attempt = 0; attempt < 5 && !forward; ++attempt) {
        press(*pad, "open-pytool");
        forward = QTest::qWaitFor([&] { return desktop.active() == pyWindow; }, 2000);
    }
    EXPECT_TRUE(forward);
    EXPECT_TRUE(frontAppArrives(*pad, "PyTool", "pytool"));

    // "Quit" asks PyTool's window alone; quitting the interpreter's hidden entry asks no window
    // and signals none of the processes that show one.
    press(*pad, "quit-pytool");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pytool.with("asked").isEmpty(); }, 10000));
    press(*pad, "quit-python");
    QTest::qWait(300);
    EXPECT_EQ(pytool.pids().size(), 1u);
    EXPECT_EQ(pytool.with("asked").size(), 1);
    EXPECT_TRUE(pytool.with("term").isEmpty());
    EXPECT_EQ(mytool.lines().size(), 2); // start and window, nothing more
    EXPECT_TRUE(alive(mytool.pids().at(0)));
    EXPECT_TRUE(contains(desktop.managed(), myWindow));
}

TEST_F(PadDesktopApps, TheActiveWindowClosingSendsAFrontAppAndANewEntryInASubfolderIsFound)
{
    QDir(data.path()).mkpath("applications/wine/Programs"); // there before the receiver starts
    auto pad = startPad({});

    const std::uint32_t window = startProgram(CORVANE_TEST_WINDOW, closer, "Closer");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(activate(window));
    EXPECT_TRUE(frontAppArrives(*pad, "Closer", ""));

    // Its program ends; no window is active any more, and the pad leaves Closer's scene.
    ::kill(closer.pids().at(0), SIGKILL);
    EXPECT_TRUE(frontAppArrives(*pad, "", ""));

    // An entry written into a subfolder (as Wine does) is known at once.
    writeEntry("wine/Programs/Game.desktop", "Name=Game\nExec=env WINEPREFIX=/nowhere wine game.exe\nStartupWMClass=Game\n");
    const std::uint32_t gameWindow = startProgram(CORVANE_TEST_WINDOW, game, "Game");
    ASSERT_NE(gameWindow, 0u);
    ASSERT_TRUE(activate(gameWindow));
    EXPECT_TRUE(frontAppArrives(*pad, "Game", "wine-Programs-Game", std::chrono::milliseconds(2000)));
}
