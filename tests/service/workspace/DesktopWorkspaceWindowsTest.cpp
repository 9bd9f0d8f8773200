// Runs under tests/fixtures/with-window-manager.sh: Xvfb managed by an EWMH window manager. The
// applications are corvane-test-window programs installed as desktop entries in a private
// XDG_DATA_HOME; each writes what happens to it into a log of its own.
#include "platform/linux/DesktopWorkspace.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <csignal>
#include <cstring>

using namespace corvane;

namespace {

// The desktop-entry code needs no display of Qt's own.
const bool offscreenQt = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}();

// What the window manager shows on the root window.
class Desktop {
public:
    Desktop()
    {
        conn_ = xcb_connect(nullptr, nullptr);
        EXPECT_FALSE(xcb_connection_has_error(conn_));
        root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
    }
    ~Desktop() { xcb_disconnect(conn_); }

    std::vector<std::uint32_t> managed() { return windows("_NET_CLIENT_LIST"); }
    std::uint32_t active()
    {
        auto w = windows("_NET_ACTIVE_WINDOW");
        return w.empty() ? 0 : w.front();
    }

private:
    std::vector<std::uint32_t> windows(const char* name)
    {
        auto* a = xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, std::uint16_t(strlen(name)), name), nullptr);
        auto* reply = xcb_get_property_reply(conn_, xcb_get_property(conn_, 0, root_, a->atom, XCB_ATOM_WINDOW, 0, 1024), nullptr);
        free(a);
        std::vector<std::uint32_t> out;
        if (reply) {
            auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            out.assign(data, data + xcb_get_property_value_length(reply) / 4);
            free(reply);
        }
        return out;
    }

    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = 0;
};

// One test program's log: "PID start", "PID window ID", "PID asked", "PID term".
struct Log {
    QString path;

    QStringList lines() const
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    QStringList with(const QString& word) const
    {
        QStringList out;
        for (const QString& line : lines())
            if (line.section(' ', 1, 1) == word)
                out << line;
        return out;
    }
    std::vector<pid_t> pids() const
    {
        std::vector<pid_t> out;
        for (const QString& line : with("start"))
            out.push_back(line.section(' ', 0, 0).toInt());
        return out;
    }
    std::uint32_t window() const
    {
        auto w = with("window");
        return w.isEmpty() ? 0 : w.front().section(' ', 2, 2).toUInt();
    }
};

bool contains(const std::vector<std::uint32_t>& list, std::uint32_t item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

bool alive(pid_t pid)
{
    return pid > 0 && ::kill(pid, 0) == 0;
}

class DesktopWorkspaceWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(data.isValid());
        QDir(data.path()).mkpath("applications");
        QDir(data.path()).mkpath("empty");
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        qputenv("XDG_DATA_DIRS", (data.path() + "/empty").toUtf8());
        asker.path = data.filePath("asker.log");
        other.path = data.filePath("other.log");
        install("org.example.Asker", "Asker", asker);
        install("org.example.Other", "Other", other);
    }

    void TearDown() override
    {
        for (const Log* log : {&asker, &other}) {
            for (pid_t pid : log->pids()) {
                if (alive(pid))
                    ::kill(pid, SIGKILL);
            }
            // Gone from the window manager's list before the next test looks at it.
            if (std::uint32_t window = log->window())
                EXPECT_TRUE(QTest::qWaitFor([&] { return !contains(desktop.managed(), window); }, 10000));
        }
    }

    void install(const QString& id, const QString& className, const Log& log)
    {
        QFile f(data.filePath("applications/" + id + ".desktop"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("[Desktop Entry]\nType=Application\nName=" + className + "\nExec=" CORVANE_TEST_WINDOW " --log "
                 + log.path + " --class " + className + " %U\nStartupWMClass=" + className + "\n")
                    .toUtf8());
    }

    // Waits until the program of `log` shows a window that the window manager took on.
    std::uint32_t managedWindow(const Log& log)
    {
        std::uint32_t window = 0;
        (void)QTest::qWaitFor([&] { return (window = log.window()) != 0 && contains(desktop.managed(), window); }, 10000);
        return window;
    }

    QTemporaryDir data;
    Log asker, other;
    Desktop desktop;
    DesktopWorkspace workspace{{"en"}};
};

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
    // by id and by name alike.
    ASSERT_TRUE(workspace.openApplication("org.example.Other"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return desktop.active() == otherWindow; }, 10000));
    ASSERT_TRUE(workspace.openApplication("org.example.Asker"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return desktop.active() == askerWindow; }, 10000));
    ASSERT_TRUE(workspace.openApplicationNamed("Other"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return desktop.active() == otherWindow; }, 10000));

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
