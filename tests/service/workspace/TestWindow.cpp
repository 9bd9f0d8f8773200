// A program for the window tests, started through a desktop entry:
//   corvane-test-window --log FILE [--class NAME] [--no-window] [--no-pid] [anything]
// Appends what happens to it to FILE, one line each, after its process id: "start", "window ID"
// once its window is shown, "asked" for each WM_DELETE_WINDOW (it stays open, as a program asking
// "save changes?" would), "term" on SIGTERM (then it ends). With --no-window it shows no window.
// With --no-pid its window names no _NET_WM_PID, only WM_CLIENT_MACHINE and WM_COMMAND, as Xt
// programs (xmessage) and many older toolkits do.
#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

int logFd = -1;
char termLine[32];
std::size_t termLength = 0;

void say(const std::string& line)
{
    std::string text = std::to_string(getpid()) + " " + line + "\n";
    [[maybe_unused]] auto n = write(logFd, text.data(), text.size());
}

void onTerm(int)
{
    [[maybe_unused]] auto n = write(logFd, termLine, termLength);
    _exit(0);
}

xcb_atom_t atom(xcb_connection_t* conn, const char* name)
{
    auto* reply = xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, std::uint16_t(strlen(name)), name), nullptr);
    xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return a;
}

} // namespace

int main(int argc, char** argv)
{
    std::string log, className = "CorvaneTestWindow";
    bool window = true, pid = true;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--log" && i + 1 < argc)
            log = argv[++i];
        else if (arg == "--class" && i + 1 < argc)
            className = argv[++i];
        else if (arg == "--no-window")
            window = false;
        else if (arg == "--no-pid")
            pid = false;
    }
    logFd = open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (logFd < 0)
        return 2;
    std::string term = std::to_string(getpid()) + " term\n";
    termLength = term.copy(termLine, sizeof termLine);
    std::signal(SIGTERM, onTerm);
    say("start");
    if (!window) {
        for (;;)
            pause();
    }

    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn))
        return 3;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    xcb_window_t w = xcb_generate_id(conn);
    std::uint32_t background = screen->white_pixel;
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, w, screen->root, 10, 10, 200, 100, 1, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        screen->root_visual, XCB_CW_BACK_PIXEL, &background);
    std::string instance = className;
    for (char& c : instance)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    std::string wmClass = instance + '\0' + className + '\0';
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
        std::uint32_t(wmClass.size()), wmClass.data());
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
        std::uint32_t(className.size()), className.data());
    if (pid) {
        std::uint32_t self = std::uint32_t(getpid());
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, w, atom(conn, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &self);
    } else {
        char host[256] = {};
        gethostname(host, sizeof host - 1);
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8,
            std::uint32_t(strlen(host)), host);
        std::string command;
        for (int i = 0; i < argc; ++i)
            command += std::string(argv[i]) + '\0';
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_COMMAND, XCB_ATOM_STRING, 8,
            std::uint32_t(command.size()), command.data());
    }
    xcb_atom_t protocols = atom(conn, "WM_PROTOCOLS");
    xcb_atom_t deleteWindow = atom(conn, "WM_DELETE_WINDOW");
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, w, protocols, XCB_ATOM_ATOM, 32, 1, &deleteWindow);
    xcb_map_window(conn, w);
    xcb_flush(conn);
    say("window " + std::to_string(w));

    while (xcb_generic_event_t* event = xcb_wait_for_event(conn)) {
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->type == protocols && message->data.data32[0] == deleteWindow)
                say("asked");
        }
        free(event);
    }
    return 0;
}
