// A plain Xlib program that reads typed text as such programs do (an input context of the
// locale's built-in input method, Xutf8LookupString, the keymap refreshed on each mapping
// notice): it takes the keyboard focus, says "ready"
// on standard output once it has it, and writes each line typed into it, ended by Return.
#include <clocale>
#include <cstdio>
#include <string>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

// Taking the focus fails while a window manager has not yet shown the window; it is tried again.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

} // namespace

int main()
{
    std::setlocale(LC_ALL, "");
    XSetLocaleModifiers("");
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    XSetErrorHandler(ignoreXError);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 300, 80, 0, 0, 0xFFFFFF);
    const char title[] = "Xlib line receiver";
    XStoreName(display, window, title);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), XInternAtom(display, "UTF8_STRING", False),
                    8, PropModeReplace, reinterpret_cast<const unsigned char*>(title), sizeof title - 1);
    XIM im = XOpenIM(display, nullptr, nullptr, nullptr);
    if (!im) {
        std::fprintf(stderr, "no input method for this locale\n");
        return 1;
    }
    XIC ic = XCreateIC(im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, window,
                       XNFocusWindow, window, nullptr);
    if (!ic) {
        std::fprintf(stderr, "no input context\n");
        return 1;
    }
    long imEvents = 0;
    XGetICValues(ic, XNFilterEvents, &imEvents, nullptr);
    XSelectInput(display, window,
                 KeyPressMask | KeyReleaseMask | FocusChangeMask | StructureNotifyMask | ExposureMask | ButtonPressMask | imEvents);
    XMapWindow(display, window);

    std::string line;
    for (;;) {
        XEvent ev;
        XNextEvent(display, &ev);
        if (XFilterEvent(&ev, None))
            continue;
        if (ev.type == MappingNotify) {
            XRefreshKeyboardMapping(&ev.xmapping); // as Xlib asks of every program
        } else if (ev.type == MapNotify || ev.type == Expose || ev.type == ButtonPress) {
            XSetInputFocus(display, window, RevertToParent, CurrentTime);
        } else if (ev.type == FocusIn) {
            XSetICFocus(ic);
            std::printf("ready\n");
            std::fflush(stdout);
        } else if (ev.type == KeyPress) {
            char buffer[64];
            KeySym sym = NoSymbol;
            Status status = 0;
            const int n = Xutf8LookupString(ic, &ev.xkey, buffer, sizeof buffer, &sym, &status);
            if (sym == XK_Return || sym == XK_KP_Enter) {
                std::printf("%s\n", line.c_str());
                std::fflush(stdout);
                line.clear();
            } else if (n > 0 && (status == XLookupChars || status == XLookupBoth)) {
                line.append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
}
