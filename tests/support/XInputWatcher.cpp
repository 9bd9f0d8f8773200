#include "XInputWatcher.h"

#include <poll.h>

#include <cstdio>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace corvane::test {

namespace {

void appendUtf8(std::string& out, unsigned long cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string textOf(KeySym sym)
{
    std::string out;
    if (sym == XK_Return)
        out = "\n";
    else if (sym == XK_Tab)
        out = "\t";
    else if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF))
        appendUtf8(out, sym);
    else if ((sym & 0xFF000000) == 0x01000000)
        appendUtf8(out, sym & 0x00FFFFFF);
    return out;
}

// Unicode keysyms are named here: Xlib allocates those names and never frees them.
std::string nameOf(KeySym sym)
{
    if ((sym & 0xFF000000) == 0x01000000) {
        char name[16];
        std::snprintf(name, sizeof name, "U%04lX", sym & 0x00FFFFFF);
        return name;
    }
    const char* name = XKeysymToString(sym);
    return name ? name : "";
}

} // namespace

struct XInputWatcher::Impl {
    Display* display = nullptr;
    Window window = 0;
    bool focused = false;
    int xkbEventType = -1;

    bool next(XEvent& ev, std::chrono::steady_clock::time_point deadline)
    {
        while (XPending(display) == 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{ConnectionNumber(display), POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(left.count()));
        }
        XNextEvent(display, &ev);
        return true;
    }

    std::vector<Event> collect(std::size_t count, std::chrono::milliseconds timeout, bool extendOnEvent)
    {
        std::vector<Event> out;
        auto deadline = std::chrono::steady_clock::now() + timeout;
        XEvent ev;
        while (out.size() < count && next(ev, deadline)) {
            Event e{};
            if (ev.type == xkbEventType) {
                auto* xkb = reinterpret_cast<XkbEvent*>(&ev);
                if (xkb->any.xkb_type == XkbMapNotify)
                    XkbRefreshKeyboardMapping(&xkb->map);
                continue;
            }
            switch (ev.type) {
            case MappingNotify:
                XRefreshKeyboardMapping(&ev.xmapping);
                continue;
            case KeyPress:
            case KeyRelease: {
                e.type = ev.type == KeyPress ? Event::Type::keyPress : Event::Type::keyRelease;
                // XLookupString follows keymap changes (XLookupKeysym does not); without the
                // modifier state it gives the key's own symbol.
                char buf[32];
                KeySym sym = NoSymbol;
                XLookupString(&ev.xkey, buf, sizeof buf, &sym, nullptr);
                e.text = textOf(sym);
                XKeyEvent plain = ev.xkey;
                plain.state = 0;
                XLookupString(&plain, buf, sizeof buf, &sym, nullptr);
                e.keysym = nameOf(sym);
                e.state = ev.xkey.state;
                e.keycode = ev.xkey.keycode;
                break;
            }
            case ButtonPress:
            case ButtonRelease:
                e.type = ev.type == ButtonPress ? Event::Type::buttonPress : Event::Type::buttonRelease;
                e.button = ev.xbutton.button;
                e.state = ev.xbutton.state;
                break;
            default:
                continue;
            }
            out.push_back(e);
            if (extendOnEvent)
                deadline = std::chrono::steady_clock::now() + timeout;
        }
        return out;
    }
};

XInputWatcher::XInputWatcher() : d(std::make_unique<Impl>())
{
    d->display = XOpenDisplay(nullptr);
    if (!d->display)
        return;
    // An XKB client hears of keymap changes only when it asks for them.
    int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (XkbQueryExtension(d->display, &opcode, &event, &error, &major, &minor)) {
        d->xkbEventType = event;
        XkbSelectEvents(d->display, XkbUseCoreKbd, XkbMapNotifyMask, XkbMapNotifyMask);
    }
    int screen = DefaultScreen(d->display);
    Window root = RootWindow(d->display, screen);
    d->window = XCreateSimpleWindow(d->display, root, 0, 0, 400, 300, 0, BlackPixel(d->display, screen),
                                    WhitePixel(d->display, screen));
    XSelectInput(d->display, d->window,
                 KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask |
                     FocusChangeMask);
    XMapRaised(d->display, d->window);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    XEvent ev;
    while (d->next(ev, deadline))
        if (ev.type == MapNotify)
            break;
    XSetInputFocus(d->display, d->window, RevertToParent, CurrentTime);
    XWarpPointer(d->display, None, d->window, 0, 0, 0, 0, 200, 150);
    XSync(d->display, False);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d->display, &focus, &revert);
    d->focused = focus == d->window;
}

XInputWatcher::~XInputWatcher()
{
    if (d->display)
        XCloseDisplay(d->display);
}

bool XInputWatcher::ready() const
{
    return d->focused;
}

std::vector<XInputWatcher::Event> XInputWatcher::waitFor(std::size_t count, std::chrono::milliseconds timeout)
{
    return d->collect(count, timeout, false);
}

std::vector<XInputWatcher::Event> XInputWatcher::waitUntil(
    const std::function<bool(const std::vector<Event>&)>& done, std::chrono::milliseconds timeout)
{
    using namespace std::chrono;
    std::vector<Event> out;
    const auto deadline = steady_clock::now() + timeout;
    while (!done(out)) {
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
        if (left <= milliseconds(0))
            break;
        auto more = d->collect(1, left, false);
        if (more.empty())
            break;
        out.push_back(more.front());
    }
    return out;
}

std::vector<XInputWatcher::Event> XInputWatcher::drain(std::chrono::milliseconds quiet)
{
    return d->collect(SIZE_MAX, quiet, true);
}

std::string XInputWatcher::typed(const std::vector<Event>& events)
{
    std::string out;
    for (const auto& e : events)
        if (e.type == Event::Type::keyPress)
            out += e.text;
    return out;
}

std::string XInputWatcher::describe(const Event& e)
{
    switch (e.type) {
    case Event::Type::keyPress: return "+" + e.keysym;
    case Event::Type::keyRelease: return "-" + e.keysym;
    case Event::Type::buttonPress: return "+button" + std::to_string(e.button);
    case Event::Type::buttonRelease: return "-button" + std::to_string(e.button);
    }
    return {};
}

std::vector<std::string> XInputWatcher::describe(const std::vector<Event>& events)
{
    std::vector<std::string> out;
    for (const auto& e : events)
        out.push_back(describe(e));
    return out;
}

} // namespace corvane::test
