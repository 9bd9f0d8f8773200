// Runs under tests/fixtures/with-xvfb.sh. Plays the window manager: makes windows with WM_CLASS and
// _NET_WM_PID and sets the root window's _NET_ACTIVE_WINDOW, as an EWMH window manager does.
#include "platform/linux/X11FrontAppWatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstring>

using namespace corvane;

namespace {

// The watcher talks to the X server on its own connection; Qt needs none. (Qt on xcb also
// trips AddressSanitizer now and then inside libxkbcommon-x11, which has nothing to do with us.)
const bool offscreenQt = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}();

class FakeWindowManager {
public:
    FakeWindowManager()
    {
        conn_ = xcb_connect(nullptr, nullptr);
        EXPECT_FALSE(xcb_connection_has_error(conn_));
        root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
        active_ = atom("_NET_ACTIVE_WINDOW");
        pid_ = atom("_NET_WM_PID");
    }
    ~FakeWindowManager() { xcb_disconnect(conn_); }

    xcb_window_t window(const std::string& instance, const std::string& className, std::uint32_t pid)
    {
        xcb_window_t w = xcb_generate_id(conn_);
        xcb_create_window(conn_, XCB_COPY_FROM_PARENT, w, root_, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
            XCB_COPY_FROM_PARENT, 0, nullptr);
        std::string wmClass = instance + '\0' + className + '\0';
        xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
            static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
        if (pid)
            xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, pid_, XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_flush(conn_);
        return w;
    }

    void activate(xcb_window_t w)
    {
        xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, root_, active_, XCB_ATOM_WINDOW, 32, 1, &w);
        xcb_flush(conn_);
    }

private:
    xcb_atom_t atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, std::uint16_t(strlen(name)), name), nullptr);
        xcb_atom_t a = reply->atom;
        free(reply);
        return a;
    }

    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_atom_t active_ = 0, pid_ = 0;
};

void writeEntry(const QString& path, const std::string& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), qint64(text.size()));
}

} // namespace

TEST(X11FrontAppWatcher, ReportsApplicationSwitchesMatchedToDesktopEntries)
{
    QTemporaryDir data;
    QDir().mkpath(data.path() + "/applications/wine/Programs"); // filled later
    writeEntry(data.path() + "/applications/org.example.Sleeper.desktop",
        "[Desktop Entry]\nType=Application\nName=Sleeper\nName[ja]=スリーパー\nExec=sleep 1000\n");
    writeEntry(data.path() + "/applications/viewer.desktop",
        "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer-bin %f\nStartupWMClass=ViewerClass\n");

    // A real process whose executable is "sleep", so that its windows name it.
    QProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(sleeper.waitForStarted());
    const auto sleeperPid = static_cast<std::uint32_t>(sleeper.processId());
    const auto ownPid = static_cast<std::uint32_t>(QCoreApplication::applicationPid());

    FakeWindowManager wm;
    // Every window names a process other than this one: the X server knows this process made
    // them, and would report them as the receiver's own.
    xcb_window_t viewer = wm.window("viewer", "ViewerClass", sleeperPid);
    // Claimed by the Exec program's name (only as a class or instance, never by the process).
    xcb_window_t sleepy = wm.window("sleep", "Sleep", sleeperPid);
    xcb_window_t sleepy2 = wm.window("sleep", "Sleep", sleeperPid);
    xcb_window_t zzz = wm.window("zzz", "Zzz", sleeperPid);
    xcb_window_t own = wm.window("corvane-receiver", "corvane-receiver", ownPid);
    xcb_window_t mystery = wm.window("mystery", "Mystery", sleeperPid);
    wm.activate(viewer);

    X11FrontAppWatcher watcher({"ja-JP"}, "jp.brenmoor.corvane.receiver.test",
        {(data.path() + "/applications").toStdString()});
    ASSERT_TRUE(watcher.hasDisplay());
    EXPECT_EQ(watcher.frontmost(), (RunningApp{"viewer", "Viewer"}));

    std::vector<RunningApp> seen;
    watcher.observe([&](const RunningApp& app) { seen.push_back(app); });
    auto switchTo = [&](xcb_window_t w, std::size_t expectedCount) {
        wm.activate(w);
        (void)QTest::qWaitFor([&] { return seen.size() >= expectedCount; }, 5000);
        QTest::qWait(50); // nothing more may follow
        return seen.size() == expectedCount;
    };

    ASSERT_TRUE(switchTo(sleepy, 1));
    EXPECT_EQ(seen.back(), (RunningApp{"org.example.Sleeper", "スリーパー"}));
    ASSERT_TRUE(switchTo(sleepy2, 1)); // another window of the same application is no switch
    ASSERT_TRUE(switchTo(own, 2));
    EXPECT_EQ(seen.back(), (RunningApp{"jp.brenmoor.corvane.receiver.test", std::nullopt}));
    ASSERT_TRUE(switchTo(mystery, 3));
    EXPECT_EQ(seen.back(), (RunningApp{std::nullopt, "Mystery"}));
    ASSERT_TRUE(switchTo(viewer, 4));
    EXPECT_EQ(seen.back(), (RunningApp{"viewer", "Viewer"}));
    // Another window of the same process is not the entry's: it is known by its class alone.
    ASSERT_TRUE(switchTo(zzz, 5));
    EXPECT_EQ(seen.back(), (RunningApp{std::nullopt, "Zzz"}));
    // The active window closed and none took its place: no application is in front.
    ASSERT_TRUE(switchTo(0, 6));
    EXPECT_EQ(seen.back(), RunningApp{});
    EXPECT_EQ(watcher.frontmost(), std::nullopt);

    // An entry that appears in a subfolder (Wine writes into its own) is found the next time a
    // window comes to the front, although the top folder did not change.
    writeEntry(data.path() + "/applications/wine/Programs/Game.desktop",
        "[Desktop Entry]\nType=Application\nName=Game\nExec=env WINEPREFIX=/x wine game.exe\nStartupWMClass=game.exe\n");
    xcb_window_t game = wm.window("game.exe", "game.exe", sleeperPid);
    ASSERT_TRUE(switchTo(game, 7));
    EXPECT_EQ(seen.back(), (RunningApp{"wine-Programs-Game", "Game"}));

    sleeper.kill();
    sleeper.waitForFinished();
}

TEST(X11FrontAppWatcher, WithoutADisplayThereIsNoFrontApplication)
{
    QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    X11FrontAppWatcher watcher({}, "own");
    qputenv("DISPLAY", display);
    EXPECT_FALSE(watcher.hasDisplay());
    EXPECT_EQ(watcher.frontmost(), std::nullopt);
    watcher.observe([](const RunningApp&) { ADD_FAILURE(); });
    QTest::qWait(200); // let the event loop deliver anything it would
}
