#pragma once
// Top-level windows of the X display, and the polite requests a window manager carries out for
// other programs: bring a window forward, ask it to close.

#include "platform/linux/DesktopEntries.h"

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct xcb_connection_t xcb_connection_t;

namespace corvane {

// What a window tells about its application: WM_CLASS, and the process that shows it: by
// _NET_WM_PID, else by the X server's record of the client that made it (XRes, local clients
// only); 0 when neither says. Many older toolkits set no _NET_WM_PID but WM_COMMAND, the command
// line that started them, kept in `command` when WM_CLIENT_MACHINE names this computer.
struct WindowOwner {
    WindowIdentity identity;
    pid_t pid = 0;
    std::vector<std::string> command;
};

// A connection to $DISPLAY and its screen's root window; none without a display (or when it cannot
// be reached).
xcb_connection_t* connectDisplay(std::uint32_t* root);

// Reads a window's owner on an open connection.
WindowOwner windowOwner(xcb_connection_t* conn, std::uint32_t window);

// The atom of this name (made when missing); none when the connection failed.
std::uint32_t internAtom(xcb_connection_t* conn, const char* name);
// The raw bytes of a window property of this type; none when the window or the property is gone.
std::optional<std::string> windowProperty(xcb_connection_t* conn, std::uint32_t window, std::uint32_t name,
    std::uint32_t type);

class X11Windows {
public:
    // Connects to $DISPLAY; without one (or when it cannot be reached) there are no windows.
    X11Windows();
    ~X11Windows();
    X11Windows(const X11Windows&) = delete;
    X11Windows& operator=(const X11Windows&) = delete;

    struct Window {
        std::uint32_t id = 0;
        WindowOwner owner;
    };

    bool connected() const;
    // Whether an EWMH window manager runs that carries out this request ("_NET_ACTIVE_WINDOW").
    bool managerSupports(const char* atom);
    // The application windows at the top level, the most recently used last. With a window
    // manager these are the windows it manages (minimised ones too), else the mapped ones.
    std::vector<Window> windows();
    // Asks the window manager to show the window on its desktop, un-minimised, and make it the
    // active one. False without a window manager that does so.
    bool activate(std::uint32_t window);
    // Asks the window to close as its close button would, so its program can ask its own
    // questions: through the window manager, or without one by WM_DELETE_WINDOW where the window
    // takes it. False when the window cannot be asked.
    bool close(std::uint32_t window);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace corvane
