#include "platform/linux/X11KeyboardLayout.h"

#include "platform/linux/XTestInputSink.h"

#include <map>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace corvane {

namespace {

int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// The injector's table, backwards; where two codes share a keysym the lower code wins.
const std::map<unsigned long, std::uint16_t>& codesByKeysym()
{
    static const std::map<unsigned long, std::uint16_t> table = [] {
        std::map<unsigned long, std::uint16_t> byKeysym;
        for (std::uint32_t code = 0; code <= 0xFFFF; ++code) {
            auto sym = XTestInputSink::keysymForKeyCode(static_cast<std::uint16_t>(code));
            if (sym)
                byKeysym.emplace(*sym, static_cast<std::uint16_t>(code));
        }
        return byKeysym;
    }();
    return table;
}

} // namespace

struct X11KeyboardLayout::Impl {
    Display* display = nullptr;
    int minKeycode = 0;
    int maxKeycode = 0;
};

X11KeyboardLayout::X11KeyboardLayout(const std::string& display) : d(std::make_unique<Impl>())
{
    d->display = XOpenDisplay(display.empty() ? nullptr : display.c_str());
    if (d->display) {
        XSetErrorHandler(ignoreXError);
        XDisplayKeycodes(d->display, &d->minKeycode, &d->maxKeycode);
    }
}

X11KeyboardLayout::~X11KeyboardLayout()
{
    if (d->display)
        XCloseDisplay(d->display);
}

bool X11KeyboardLayout::hasDisplay() const
{
    return d->display != nullptr;
}

std::optional<std::uint16_t> X11KeyboardLayout::keyCodeForScanCode(std::uint32_t scanCode) const
{
    if (!d->display || scanCode < static_cast<std::uint32_t>(d->minKeycode)
        || scanCode > static_cast<std::uint32_t>(d->maxKeycode))
        return std::nullopt;
    int perKeycode = 0;
    KeySym* syms = XGetKeyboardMapping(d->display, static_cast<KeyCode>(scanCode), 1, &perKeycode);
    if (!syms)
        return std::nullopt;
    const KeySym first = perKeycode > 0 ? syms[0] : NoSymbol;
    XFree(syms);
    if (first == NoSymbol)
        return std::nullopt;
    return keyCodeForKeysym(first);
}

std::optional<std::uint16_t> X11KeyboardLayout::keyCodeForKeysym(unsigned long keysym)
{
    KeySym lower = keysym;
    KeySym upper = keysym;
    XConvertCase(keysym, &lower, &upper);
    const auto& table = codesByKeysym();
    auto it = table.find(lower);
    if (it == table.end())
        it = table.find(keysym);
    return it == table.end() ? std::nullopt : std::optional<std::uint16_t>(it->second);
}

} // namespace corvane
