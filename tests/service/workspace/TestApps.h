#pragma once
// Test applications for the window tests: corvane-test-window programs installed as desktop
// entries in a private XDG_DATA_HOME, each writing what happens to it into a log of its own, and
// what the root window shows of them.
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

namespace corvane::test {

// The desktop-entry code needs no display of Qt's own.
const bool offscreenQt = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}();

// What the root window shows.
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
    bool viewable(std::uint32_t window)
    {
        auto* a = xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, window), nullptr);
        bool shown = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        free(a);
        return shown;
    }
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

inline bool contains(const std::vector<std::uint32_t>& list, std::uint32_t item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

inline bool alive(pid_t pid)
{
    return pid > 0 && ::kill(pid, 0) == 0;
}

class TestApps : public ::testing::Test {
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
            // Gone before the next test looks.
            if (std::uint32_t window = log->window())
                EXPECT_TRUE(QTest::qWaitFor([&] { return !contains(desktop.managed(), window) && !desktop.viewable(window); }, 10000));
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
        // Listed is not yet shown: on a busy machine the manager may still be taking the window
        // on, and a request to activate it then is lost.
        (void)QTest::qWaitFor([&] {
            return (window = log.window()) != 0 && contains(desktop.managed(), window) && desktop.viewable(window);
        }, 10000);
        return window;
    }
    // Waits until the program of `log` shows its window (no window manager to take it on).
    std::uint32_t shownWindow(const Log& log)
    {
        std::uint32_t window = 0;
        (void)QTest::qWaitFor([&] { return (window = log.window()) != 0 && desktop.viewable(window); }, 10000);
        return window;
    }

    QTemporaryDir data;
    Log asker, other;
    Desktop desktop;
    DesktopWorkspace workspace{{"en"}};
};

} // namespace corvane::test
