#include "platform/linux/XTestInputSink.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include <X11/XF86keysym.h>
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace corvane {

namespace {

// A borrowed keycode is not given to another symbol until clients have had this long to look
// the previous one up (they read the keymap only when they get to the key event). The time
// counts from when the presses left for the server, not from when they were made.
constexpr std::chrono::milliseconds borrowedKeycodeQuarantine{50};

constexpr EventFlags modifierMask = eventFlag::shift | eventFlag::control | eventFlag::option | eventFlag::command;

struct ModifierKey {
    EventFlags flag;
    std::uint16_t keyCode; // macOS code of the left-hand key
    KeySym sym;
};
constexpr ModifierKey modifierKeys[] = {
    {eventFlag::control, 59, XK_Control_L},
    {eventFlag::option, 58, XK_Alt_L},
    {eventFlag::shift, 56, XK_Shift_L},
    {eventFlag::command, 55, XK_Super_L},
};

int ignoreXError(Display*, XErrorEvent*)
{
    return 0; // a refused request must not end the program; the event is simply lost
}

// X keysym of a Unicode character as keyboard input produces it.
KeySym keysymForCharacter(char32_t c)
{
    if (c == '\n' || c == '\r')
        return XK_Return;
    if (c == '\t')
        return XK_Tab;
    if (c < 0x20 || (c >= 0x7F && c < 0xA0))
        return NoSymbol;
    if (c < 0x100)
        return c; // Latin-1 keysyms are their code points
    return 0x1000000 + c;
}

} // namespace

std::optional<unsigned long> XTestInputSink::keysymForKeyCode(std::uint16_t keyCode)
{
    // F13 (105) sits where a PC keyboard has Print Screen, and is Print here: the desktop takes
    // its screenshots on Print and has no use for F13.
    static const std::map<std::uint16_t, KeySym> table = {
        {0, XK_a}, {1, XK_s}, {2, XK_d}, {3, XK_f}, {4, XK_h}, {5, XK_g}, {6, XK_z}, {7, XK_x},
        {8, XK_c}, {9, XK_v}, {10, XK_section}, {11, XK_b}, {12, XK_q}, {13, XK_w}, {14, XK_e},
        {15, XK_r}, {16, XK_y}, {17, XK_t}, {18, XK_1}, {19, XK_2}, {20, XK_3}, {21, XK_4},
        {22, XK_6}, {23, XK_5}, {24, XK_equal}, {25, XK_9}, {26, XK_7}, {27, XK_minus}, {28, XK_8},
        {29, XK_0}, {30, XK_bracketright}, {31, XK_o}, {32, XK_u}, {33, XK_bracketleft}, {34, XK_i},
        {35, XK_p}, {36, XK_Return}, {37, XK_l}, {38, XK_j}, {39, XK_apostrophe}, {40, XK_k},
        {41, XK_semicolon}, {42, XK_backslash}, {43, XK_comma}, {44, XK_slash}, {45, XK_n},
        {46, XK_m}, {47, XK_period}, {48, XK_Tab}, {49, XK_space}, {50, XK_grave},
        {51, XK_BackSpace}, {53, XK_Escape}, {54, XK_Super_R}, {55, XK_Super_L}, {56, XK_Shift_L},
        {57, XK_Caps_Lock}, {58, XK_Alt_L}, {59, XK_Control_L}, {60, XK_Shift_R}, {61, XK_Alt_R},
        {62, XK_Control_R}, {64, XK_F17}, {65, XK_KP_Decimal}, {67, XK_KP_Multiply}, {69, XK_KP_Add},
        {71, XK_Clear}, {72, XF86XK_AudioRaiseVolume}, {73, XF86XK_AudioLowerVolume},
        {74, XF86XK_AudioMute}, {75, XK_KP_Divide}, {76, XK_KP_Enter}, {78, XK_KP_Subtract},
        {79, XK_F18}, {80, XK_F19}, {81, XK_KP_Equal}, {82, XK_KP_0}, {83, XK_KP_1}, {84, XK_KP_2},
        {85, XK_KP_3}, {86, XK_KP_4}, {87, XK_KP_5}, {88, XK_KP_6}, {89, XK_KP_7}, {90, XK_F20},
        {91, XK_KP_8}, {92, XK_KP_9}, {93, XK_yen}, {94, XK_underscore}, {95, XK_KP_Separator},
        {96, XK_F5}, {97, XK_F6}, {98, XK_F7}, {99, XK_F3}, {100, XK_F8}, {101, XK_F9},
        {102, XK_Muhenkan}, {103, XK_F11}, {104, XK_Henkan}, {105, XK_Print}, {106, XK_F16},
        {107, XK_F14}, {109, XK_F10}, {110, XK_Menu}, {111, XK_F12}, {113, XK_F15},
        {114, XK_Insert}, {115, XK_Home}, {116, XK_Prior}, {117, XK_Delete}, {118, XK_F4},
        {119, XK_End}, {120, XK_F2}, {121, XK_Next}, {122, XK_F1}, {123, XK_Left},
        {124, XK_Right}, {125, XK_Down}, {126, XK_Up},
    };
    auto it = table.find(keyCode);
    return it == table.end() ? std::nullopt : std::optional<unsigned long>(it->second);
}

std::optional<unsigned long> XTestInputSink::keysymForSystemKey(int keyNumber)
{
    switch (keyNumber) {
    case systemKeyNumber::volumeUp: return XF86XK_AudioRaiseVolume;
    case systemKeyNumber::volumeDown: return XF86XK_AudioLowerVolume;
    case systemKeyNumber::brightnessUp: return XF86XK_MonBrightnessUp;
    case systemKeyNumber::brightnessDown: return XF86XK_MonBrightnessDown;
    case systemKeyNumber::mute: return XF86XK_AudioMute;
    case systemKeyNumber::playPause: return XF86XK_AudioPlay;
    case systemKeyNumber::next: return XF86XK_AudioNext;
    case systemKeyNumber::previous: return XF86XK_AudioPrev;
    default: return std::nullopt;
    }
}

struct XTestInputSink::Impl {
    explicit Impl(const Clock& c) : clock(c) {}

    const Clock& clock;
    Display* display = nullptr;
    bool xtest = false;
    int minKeycode = 0;
    int maxKeycode = 0;
    int perKeycode = 0;
    std::vector<KeySym> keymap; // copy of the server's
    bool keymapStale = true;    // read it again before the next use
    int xkbEventType = -1;      // XKB's events, when the server has XKB
    int keymapReads = 0;

    struct Borrowed {
        KeySym sym = NoSymbol; // NoSymbol: free
        std::chrono::milliseconds used{};
        // Pressed since the last flush: the press has reached nobody yet, however long ago it
        // was made.
        bool unsent = false;
    };
    std::map<KeyCode, Borrowed> borrowed; // keycodes the layout leaves unused

    EventFlags held = 0;                       // modifiers pressed through modifier()
    std::set<KeyCode> down;                    // every keycode we hold down now
    std::map<std::uint16_t, KeyCode> keysDown; // macOS code -> keycode it went down on
    int scrollRest[2] = {0, 0};                // pixels short of a wheel step: vertical, horizontal
    std::chrono::milliseconds textPause{0};    // until the rest of a text can be typed

    bool ready() const { return display && xtest; }

    KeySym symAt(int keycode, int column) const
    {
        if (column >= perKeycode)
            return NoSymbol;
        return keymap[static_cast<std::size_t>((keycode - minKeycode) * perKeycode + column)];
    }

    bool rowEmpty(int keycode) const
    {
        for (int c = 0; c < perKeycode; ++c)
            if (symAt(keycode, c) != NoSymbol)
                return false;
        return true;
    }

    // Keeps the keymap and the borrowed keycodes in step with the server. The map is read again
    // only after the server said it changed (a core or XKB mapping notice, which our own
    // borrowing causes as well): reading it costs a round trip, and a key press should cost none. Looking for the
    // notice reads what has already arrived and does not wait.
    void refresh()
    {
        while (XPending(display) > 0) {
            XEvent ev;
            XNextEvent(display, &ev);
            if (ev.type == MappingNotify) {
                XRefreshKeyboardMapping(&ev.xmapping);
                if (ev.xmapping.request == MappingKeyboard)
                    keymapStale = true;
            } else if (xkbEventType >= 0 && ev.type == xkbEventType) {
                auto* xkb = reinterpret_cast<XkbEvent*>(&ev);
                if (xkb->any.xkb_type == XkbMapNotify)
                    XkbRefreshKeyboardMapping(&xkb->map);
                if (xkb->any.xkb_type == XkbMapNotify || xkb->any.xkb_type == XkbNewKeyboardNotify)
                    keymapStale = true;
            }
        }
        if (keymapStale)
            readKeymap();
    }

    void readKeymap()
    {
        keymapStale = false;
        ++keymapReads;
        int count = maxKeycode - minKeycode + 1;
        int per = 0;
        KeySym* syms = XGetKeyboardMapping(display, static_cast<KeyCode>(minKeycode), count, &per);
        if (!syms) {
            keymap.clear();
            perKeycode = 0;
            return;
        }
        perKeycode = per;
        keymap.assign(syms, syms + static_cast<std::ptrdiff_t>(count) * per);
        XFree(syms);

        for (int kc = minKeycode; kc <= maxKeycode; ++kc) {
            auto it = borrowed.find(static_cast<KeyCode>(kc));
            if (rowEmpty(kc)) {
                if (it == borrowed.end())
                    borrowed[static_cast<KeyCode>(kc)] = Borrowed{};
                else
                    it->second.sym = NoSymbol; // our binding was dropped with a new layout
            } else if (it != borrowed.end() && (it->second.sym == NoSymbol || symAt(kc, 0) != it->second.sym)) {
                borrowed.erase(it); // the layout uses this keycode now
            }
        }
    }

    // The keycode of a symbol and whether Shift selects it; borrows a keycode when the layout
    // has none.
    std::optional<std::pair<KeyCode, bool>> resolve(KeySym sym)
    {
        if (sym == NoSymbol)
            return std::nullopt;
        std::optional<KeyCode> shifted;
        for (int kc = minKeycode; kc <= maxKeycode; ++kc) {
            if (symAt(kc, 0) == sym)
                return std::pair{static_cast<KeyCode>(kc), false};
            if (!shifted && symAt(kc, 1) == sym)
                shifted = static_cast<KeyCode>(kc);
        }
        if (shifted)
            return std::pair{*shifted, true};
        return borrow(sym);
    }

    // The borrowed keycode to take next: a free one, else the one used longest ago.
    std::map<KeyCode, Borrowed>::iterator nextBorrowed()
    {
        auto pick = borrowed.begin();
        for (auto it = borrowed.begin(); it != borrowed.end(); ++it) {
            bool itFree = it->second.sym == NoSymbol, pickFree = pick->second.sym == NoSymbol;
            if ((itFree && !pickFree) || (itFree == pickFree && it->second.used < pick->second.used))
                pick = it;
        }
        return pick;
    }

    bool inLayout(KeySym sym) const
    {
        for (int kc = minKeycode; kc <= maxKeycode; ++kc)
            if (symAt(kc, 0) == sym || symAt(kc, 1) == sym)
                return true;
        return false;
    }

    // How long typing `sym` now would have to wait for a borrowed keycode; zero when it can go.
    std::chrono::milliseconds waitFor(KeySym sym)
    {
        if (sym == NoSymbol || borrowed.empty() || inLayout(sym))
            return std::chrono::milliseconds(0);
        auto pick = nextBorrowed();
        if (pick->second.sym == NoSymbol || pick->second.sym == sym)
            return std::chrono::milliseconds(0);
        if (pick->second.unsent)
            return borrowedKeycodeQuarantine;
        auto since = clock.now() - pick->second.used;
        if (since >= borrowedKeycodeQuarantine)
            return std::chrono::milliseconds(0);
        return std::chrono::ceil<std::chrono::milliseconds>(borrowedKeycodeQuarantine - since);
    }

    std::optional<std::pair<KeyCode, bool>> borrow(KeySym sym)
    {
        if (borrowed.empty())
            return std::nullopt;
        auto pick = nextBorrowed();
        if (pick->second.unsent)
            sync();
        auto since = clock.now() - pick->second.used;
        if (pick->second.sym != NoSymbol && since < borrowedKeycodeQuarantine) {
            XSync(display, False);
            std::this_thread::sleep_for(borrowedKeycodeQuarantine - since);
        }
        KeySym syms[2] = {sym, sym};
        XChangeKeyboardMapping(display, pick->first, 2, syms, 1);
        int row = (pick->first - minKeycode) * perKeycode;
        for (int c = 0; c < perKeycode; ++c)
            keymap[static_cast<std::size_t>(row + c)] = c < 2 ? sym : NoSymbol;
        pick->second.sym = sym;
        return std::pair{pick->first, false};
    }

    void fakeKey(KeyCode kc, bool isDown)
    {
        XTestFakeKeyEvent(display, kc, isDown ? True : False, CurrentTime);
        if (isDown)
            down.insert(kc);
        else
            down.erase(kc);
        if (auto it = borrowed.find(kc); it != borrowed.end()) {
            it->second.used = clock.now();
            it->second.unsent = true;
        }
    }

    // Hands what was queued to the server: the quarantine of the borrowed keycodes pressed since
    // starts now.
    void flush()
    {
        XFlush(display);
        sent();
    }
    void sync()
    {
        XSync(display, False);
        sent();
    }
    void sent()
    {
        const auto now = clock.now();
        for (auto& [kc, b] : borrowed)
            if (b.unsent) {
                b.used = now;
                b.unsent = false;
            }
    }

    // Presses or releases our left-hand modifier keys to go from the modifiers `from` to `to`.
    void switchModifiers(EventFlags from, EventFlags to)
    {
        from &= modifierMask;
        to &= modifierMask;
        for (const auto& m : modifierKeys) {
            bool want = (to & m.flag) != 0, have = (from & m.flag) != 0;
            if (want == have)
                continue;
            if (auto key = resolve(m.sym))
                fakeKey(key->first, want);
        }
    }

    // Sends one key change seen with exactly the modifiers `flags` (plus Shift where the symbol
    // needs it), then puts the held modifiers back.
    void keyWithFlags(KeyCode kc, bool isDown, EventFlags flags)
    {
        switchModifiers(held, flags);
        fakeKey(kc, isDown);
        switchModifiers(flags, held);
    }

    void wheel(int button, int steps)
    {
        for (int i = 0; i < steps; ++i) {
            XTestFakeButtonEvent(display, static_cast<unsigned>(button), True, CurrentTime);
            XTestFakeButtonEvent(display, static_cast<unsigned>(button), False, CurrentTime);
        }
    }

    // Whole wheel steps in `pixels` plus what is left from before in the same direction.
    int wheelSteps(int& rest, std::int32_t pixels)
    {
        if (pixels == 0)
            return 0;
        if ((rest < 0) != (pixels < 0))
            rest = 0;
        std::int64_t total = std::int64_t(rest) + pixels;
        std::int64_t steps = total / pixelsPerWheelStep;
        if (steps > maxWheelStepsPerScroll || steps < -maxWheelStepsPerScroll) {
            rest = 0;
            return static_cast<int>(std::clamp<std::int64_t>(steps, -maxWheelStepsPerScroll, maxWheelStepsPerScroll));
        }
        rest = static_cast<int>(total - steps * pixelsPerWheelStep);
        return static_cast<int>(steps);
    }
};

XTestInputSink::XTestInputSink(const std::string& display, const Clock& clock) : d(std::make_unique<Impl>(clock))
{
    static bool handlerSet = [] {
        XSetErrorHandler(ignoreXError);
        return true;
    }();
    (void)handlerSet;
    d->display = XOpenDisplay(display.empty() ? nullptr : display.c_str());
    if (!d->display)
        return;
    int event = 0, error = 0, major = 0, minor = 0;
    d->xtest = XTestQueryExtension(d->display, &event, &error, &major, &minor);
    XDisplayKeycodes(d->display, &d->minKeycode, &d->maxKeycode);
    // With XKB, keymap changes are told only to clients that ask for them.
    int opcode = 0, xkbEvent = 0, xkbError = 0, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
    if (XkbQueryExtension(d->display, &opcode, &xkbEvent, &xkbError, &xkbMajor, &xkbMinor)) {
        d->xkbEventType = xkbEvent;
        const unsigned long mask = XkbMapNotifyMask | XkbNewKeyboardNotifyMask;
        XkbSelectEvents(d->display, XkbUseCoreKbd, mask, mask);
    }
}

XTestInputSink::~XTestInputSink()
{
    if (!d->display)
        return;
    if (d->xtest) {
        for (auto kc : std::set<KeyCode>(d->down))
            d->fakeKey(kc, false);
        d->sync();
        for (auto& [kc, b] : d->borrowed) {
            if (b.sym == NoSymbol)
                continue;
            // Read again each time: one wait covers every keycode pressed at about that time.
            const auto since = d->clock.now() - b.used;
            if (since < borrowedKeycodeQuarantine)
                std::this_thread::sleep_for(borrowedKeycodeQuarantine - since);
            KeySym none = NoSymbol;
            XChangeKeyboardMapping(d->display, kc, 1, &none, 1);
        }
        XSync(d->display, False);
    }
    XCloseDisplay(d->display);
}

int XTestInputSink::keymapReads() const
{
    return d->keymapReads;
}

bool XTestInputSink::trusted()
{
    return d->ready();
}

std::optional<InputSink::Obstacle> XTestInputSink::obstacle()
{
    if (!d->display)
        return Obstacle::noDisplay;
    if (!d->xtest)
        return Obstacle::noXTest;
    return std::nullopt;
}

void XTestInputSink::key(std::uint16_t keyCode, bool down, EventFlags flags)
{
    if (!d->ready())
        return;
    d->refresh();
    std::optional<std::pair<KeyCode, bool>> key;
    auto wentDown = d->keysDown.find(keyCode);
    if (!down && wentDown != d->keysDown.end())
        key = std::pair{wentDown->second, false}; // release what was pressed, layout changes aside
    else if (auto sym = keysymForKeyCode(keyCode))
        key = d->resolve(*sym);
    if (!key)
        return;
    d->keyWithFlags(key->first, down, flags | (key->second ? eventFlag::shift : 0));
    if (down)
        d->keysDown[keyCode] = key->first;
    else if (wentDown != d->keysDown.end())
        d->keysDown.erase(wentDown);
    d->flush();
}

void XTestInputSink::modifier(std::uint16_t keyCode, bool down, EventFlags)
{
    if (!d->ready())
        return;
    for (const auto& m : modifierKeys) {
        if (m.keyCode != keyCode)
            continue;
        d->refresh();
        if (auto key = d->resolve(m.sym))
            d->fakeKey(key->first, down);
        d->held = down ? (d->held | m.flag) : (d->held & ~m.flag);
        d->flush();
        return;
    }
}

std::size_t XTestInputSink::text(const std::string& chunk)
{
    if (!d->ready())
        return chunk.size(); // nowhere to type: nothing to wait for either
    d->refresh();
    d->switchModifiers(d->held, 0);
    d->textPause = std::chrono::milliseconds(0);
    std::size_t typed = 0;
    char32_t previous = 0;
    for (uint unit : QString::fromStdString(chunk).toUcs4()) {
        auto c = static_cast<char32_t>(unit);
        const std::size_t bytes = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        bool crlf = previous == '\r' && c == '\n';
        previous = c;
        if (crlf) {
            typed += bytes;
            continue;
        }
        // Rather than sleep until a borrowed keycode may be rebound, stop here: the caller
        // offers the rest again after textPause().
        const KeySym sym = keysymForCharacter(c);
        if (auto wait = d->waitFor(sym); wait.count() > 0) {
            d->textPause = wait;
            break;
        }
        typed += bytes;
        auto key = d->resolve(sym);
        if (!key)
            continue;
        if (key->second)
            d->switchModifiers(0, eventFlag::shift);
        d->fakeKey(key->first, true);
        d->fakeKey(key->first, false);
        if (key->second)
            d->switchModifiers(eventFlag::shift, 0);
    }
    d->switchModifiers(0, d->held);
    d->flush();
    return typed;
}

std::chrono::milliseconds XTestInputSink::textPause()
{
    return d->textPause;
}

void XTestInputSink::mouseButton(int button, bool down, int, EventFlags flags)
{
    if (!d->ready())
        return;
    int xButton = 0;
    if (button == 0)
        xButton = 1;
    else if (button == 1)
        xButton = 3;
    else if (button == 2)
        xButton = 2;
    else if (button >= 3 && button <= 26)
        xButton = button + 5; // 3 and 4 (back, forward) are X buttons 8 and 9
    else
        return;
    d->refresh();
    d->switchModifiers(d->held, flags);
    XTestFakeButtonEvent(d->display, static_cast<unsigned>(xButton), down ? True : False, CurrentTime);
    d->switchModifiers(flags, d->held);
    d->flush();
}

void XTestInputSink::scroll(std::int32_t vertical, std::int32_t horizontal, EventFlags flags)
{
    if (!d->ready())
        return;
    int up = d->wheelSteps(d->scrollRest[0], vertical);
    int left = d->wheelSteps(d->scrollRest[1], horizontal);
    if (up == 0 && left == 0)
        return;
    d->refresh();
    d->switchModifiers(d->held, flags);
    d->wheel(up > 0 ? 4 : 5, std::abs(up));
    d->wheel(left > 0 ? 6 : 7, std::abs(left));
    d->switchModifiers(flags, d->held);
    d->flush();
}

void XTestInputSink::systemKey(int keyNumber, bool down)
{
    if (!d->ready())
        return;
    auto sym = keysymForSystemKey(keyNumber);
    if (!sym)
        return;
    d->refresh();
    if (auto key = d->resolve(*sym))
        d->keyWithFlags(key->first, down, key->second ? eventFlag::shift : 0);
    d->flush();
}

} // namespace corvane
