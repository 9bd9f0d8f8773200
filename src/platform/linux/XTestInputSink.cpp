#include "platform/linux/XTestInputSink.h"

#include <QList>
#include <QSysInfo>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include <X11/XF86keysym.h>
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>

namespace corvane {

namespace {

// A borrowed keycode is bound to another symbol only once the client with the focus has read its
// last press: clients look the keymap up when they get to the key event, not when it was sent, and
// Xlib even fetches, with the notice it is reading, the keys of notices it has merely received, so
// a keycode bound anew before then types the new symbol. A batch's bindings go out in one request
// (one notice for the client to read the keymap for), then its presses, then a probe notice; after
// the server has handled the batch (a round trip):
// - a window that answers pings (Qt, GTK and most toolkits) has answered one sent after the batch:
//   it answers in turn with its events, so it has read the presses;
// - for any other client the quarantine has passed, and the client has fetched the keymap (seen
//   through the RECORD extension) after the probe, and then nothing for fetchesSettled: a client
//   that reads notices fetches at each, so it has got through them rather than sitting descheduled
//   in front of them, as a busy machine leaves programs for longer than any quarantine.
// A client that shows neither within pingPatience gets the quarantine alone from then on.
constexpr std::chrono::milliseconds borrowedKeycodeQuarantine{100};
constexpr std::chrono::milliseconds pingPatience{3000};
constexpr std::chrono::milliseconds pingPoll{4}; // how often to look for the answer
constexpr std::chrono::milliseconds fetchesSettled{60};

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
    Window root = None;
    bool xtest = false;
    int minKeycode = 0;
    int maxKeycode = 0;
    int perKeycode = 0;
    std::vector<KeySym> keymap; // copy of the server's core map
    XkbDescPtr xkb = nullptr;   // key types and symbols per group, when the server has XKB
    bool keymapStale = true;    // read it again before the next use
    int xkbEventType = -1;      // XKB's events, when the server has XKB
    int keymapReads = 0;

    // The keyboard state typed text has to reckon with.
    int group = 0;
    unsigned lockedMods = 0;

    struct Borrowed {
        KeySym lower = NoSymbol; // NoSymbol: free
        KeySym upper = NoSymbol; // the same as lower for a symbol without case
        std::uint64_t batch = 0; // the batch that last pressed it; 0: none since it was bound
        std::chrono::milliseconds used{};
    };
    std::map<KeyCode, Borrowed> borrowed; // keycodes the layout leaves unused
    std::vector<KeyCode> unboundYet;        // borrowed for a symbol, not yet bound on the server
    bool holdBindings = false;              // collect bindings for one request
    std::set<std::pair<int, int>> ownRanges; // key ranges our own binding requests changed

    // Presses of borrowed keycodes go out in batches. A batch's keycodes are bound anew only once
    // the server has handled it (a round trip) and its reader has too: the focused client
    // answered a ping sent after it, or, for one that does not answer pings, after a quarantine.
    struct SentBatch {
        std::uint64_t batch;
        std::chrono::milliseconds at;
        long ping = 0; // 0: nobody to ask
        bool answered = false;
        Window target = None;
        XID client = 0; // the focused client's resource base, when its fetches are recorded
    };
    std::uint64_t batch = 1;      // the batch being filled
    std::uint64_t clearedBatch = 0; // every batch up to this one has been read
    bool batchUsesBorrowed = false;
    std::deque<SentBatch> sentBatches;
    long pingSerial = 0;
    bool watchingPongs = false;
    Atom wmProtocols = None, netWmPing = None, pingMarker = None;
    Window focusSeen = None;  // the focus the ping target was found for
    Window pingTarget = None; // its top-level window that answers pings; None: none
    std::set<Window> silent;  // windows that let a ping go unanswered

    // Keymap fetches of every client, recorded on a connection of their own, and a spare keycode
    // that is bound anew after each batch (never pressed) so that every client gets a mapping
    // notice after the batch's presses.
    Display* recordDisplay = nullptr;
    XRecordContext recordContext = 0;
    XID idBaseMask = 0;
    int xkbOpcode = -1;
    KeyCode probe = 0;
    bool probeBound = false;
    std::deque<std::uint64_t> probesInFlight;   // batches whose probe the server has yet to handle
    std::uint64_t probedBatch = 0;               // the latest batch whose probe it handled
    std::map<XID, std::uint64_t> fetchedAfter;  // client -> latest batch probed before it fetched the probe
    std::map<XID, std::chrono::milliseconds> lastFetch; // when each client last fetched it
    std::set<XID> notFetching;                  // clients that let a probe go unanswered

    EventFlags held = 0;                       // modifiers pressed through modifier()
    std::set<KeyCode> down;                    // every keycode we hold down now
    std::map<std::uint16_t, KeyCode> keysDown; // macOS code -> keycode it went down on
    int scrollRest[2] = {0, 0};                // pixels short of a wheel step: vertical, horizontal
    std::chrono::milliseconds textPause{0};    // until the rest of a text can be typed

    ~Impl()
    {
        if (xkb)
            XkbFreeKeyboard(xkb, XkbAllComponentsMask, True);
    }

    // Starts recording the requests that bind or fetch the keymap.
    void startRecording(const std::string& name)
    {
        int major = 0, minor = 0;
        if (xkbOpcode < 0 || !XRecordQueryVersion(display, &major, &minor))
            return;
        recordDisplay = XOpenDisplay(name.empty() ? nullptr : name.c_str());
        if (!recordDisplay)
            return;
        XRecordRange* range = XRecordAllocRange();
        range->core_requests.first = X_ChangeKeyboardMapping;
        range->core_requests.last = X_GetKeyboardMapping;
        range->ext_requests.ext_major.first = range->ext_requests.ext_major.last = static_cast<unsigned char>(xkbOpcode);
        range->ext_requests.ext_minor.first = range->ext_requests.ext_minor.last = X_kbGetMap;
        XRecordClientSpec clients = XRecordAllClients;
        recordContext = XRecordCreateContext(display, 0, &clients, 1, &range, 1);
        XFree(range);
        XSync(display, False);
        if (!recordContext || !XRecordEnableContextAsync(recordDisplay, recordContext, recorded, reinterpret_cast<XPointer>(this))) {
            XCloseDisplay(recordDisplay);
            recordDisplay = nullptr;
            return;
        }
        idBaseMask = XRecordIdBaseMask(display);
    }

    void stopRecording()
    {
        if (!recordDisplay)
            return;
        XRecordDisableContext(display, recordContext);
        XRecordFreeContext(display, recordContext);
        XSync(display, False);
        XCloseDisplay(recordDisplay);
        recordDisplay = nullptr;
    }

    // Whether a recorded request fetches the symbols of keycode `kc`.
    static bool fetches(const XRecordInterceptData& data, KeyCode kc, int xkbOpcode)
    {
        const unsigned char* request = data.data;
        const std::size_t bytes = data.data_len * 4;
        if (request[0] == X_GetKeyboardMapping && bytes >= 6)
            return kc >= request[4] && kc < request[4] + request[5];
        if (request[0] != xkbOpcode || request[1] != X_kbGetMap || bytes < 14)
            return false;
        auto card16 = [&](std::size_t at) {
            const unsigned a = request[at], b = request[at + 1];
            const bool bigEndian = QSysInfo::ByteOrder == QSysInfo::BigEndian;
            return (bigEndian != static_cast<bool>(data.client_swapped)) ? (a << 8 | b) : (b << 8 | a);
        };
        const unsigned full = card16(6), partial = card16(8);
        if (full & XkbKeySymsMask)
            return true;
        return (partial & XkbKeySymsMask) && kc >= request[12] && kc < request[12] + request[13];
    }

    static void recorded(XPointer closure, XRecordInterceptData* data)
    {
        auto* self = reinterpret_cast<Impl*>(closure);
        if (data->category == XRecordFromClient && data->data_len > 0) {
            const unsigned char* request = data->data;
            if (request[0] == X_ChangeKeyboardMapping) {
                if (request[4] == self->probe && !self->probesInFlight.empty()) {
                    self->probedBatch = self->probesInFlight.front();
                    self->probesInFlight.pop_front();
                }
            } else if (self->probe && fetches(*data, self->probe, self->xkbOpcode)) {
                auto& after = self->fetchedAfter[data->id_base];
                after = std::max(after, self->probedBatch);
                self->lastFetch[data->id_base] = self->clock.now();
            }
        }
        XRecordFreeData(data);
    }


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

    // Whether a mapping notice covers only keycodes we borrowed: those we already know.
    bool onlyBorrowed(int first, int count) const
    {
        if (ownRanges.count({first, count}))
            return true;
        for (int kc = first; kc < first + count; ++kc)
            if (!borrowed.count(static_cast<KeyCode>(kc)) && (kc != probe || probe == 0))
                return false;
        return true;
    }

    // Keeps the keymap and the borrowed keycodes in step with the server, and takes in the
    // answers to our pings. The map is read again only after the server said it changed for
    // keys we do not manage (a core or XKB mapping notice): reading it costs a round trip, and a
    // key press should cost none. Looking for notices reads what has already arrived and does not
    // wait.
    void refresh()
    {
        while (XPending(display) > 0) {
            XEvent ev;
            XNextEvent(display, &ev);
            if (ev.type == MappingNotify) {
                if (ev.xmapping.request == MappingKeyboard) {
                    if (!onlyBorrowed(ev.xmapping.first_keycode, ev.xmapping.count))
                        keymapStale = true;
                } else {
                    XRefreshKeyboardMapping(&ev.xmapping);
                }
            } else if (xkbEventType >= 0 && ev.type == xkbEventType) {
                auto* xkbEvent = reinterpret_cast<XkbEvent*>(&ev);
                if (xkbEvent->any.xkb_type == XkbNewKeyboardNotify)
                    keymapStale = true;
                else if (xkbEvent->any.xkb_type == XkbMapNotify) {
                    const auto& map = xkbEvent->map;
                    constexpr unsigned perKey = XkbKeySymsMask | XkbKeyActionsMask | XkbKeyBehaviorsMask
                        | XkbExplicitComponentsMask | XkbModifierMapMask | XkbVirtualModMapMask;
                    if ((map.changed & ~perKey) != 0 || !onlyBorrowed(map.first_key_sym, map.num_key_syms)
                        || !onlyBorrowed(map.first_key_act, map.num_key_acts)
                        || !onlyBorrowed(map.first_key_behavior, map.num_key_behaviors)
                        || !onlyBorrowed(map.first_key_explicit, map.num_key_explicit)
                        || !onlyBorrowed(map.first_modmap_key, map.num_modmap_keys)
                        || !onlyBorrowed(map.first_vmodmap_key, map.num_vmodmap_keys))
                        keymapStale = true;
                }
            } else if (ev.type == ClientMessage) {
                takePong(ev.xclient);
            }
        }
        if (recordDisplay)
            XRecordProcessReplies(recordDisplay);
        if (keymapStale)
            readKeymap();
        clearBatches();
    }

    void readKeymap()
    {
        keymapStale = false;
        layoutKeys.clear();
        ++keymapReads;
        int count = maxKeycode - minKeycode + 1;
        int per = 0;
        KeySym* syms = XGetKeyboardMapping(display, static_cast<KeyCode>(minKeycode), count, &per);
        if (xkb)
            XkbFreeKeyboard(xkb, XkbAllComponentsMask, True);
        xkb = xkbEventType >= 0 ? XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd) : nullptr;
        if (!syms) {
            keymap.clear();
            perKeycode = 0;
            return;
        }
        perKeycode = per;
        keymap.assign(syms, syms + static_cast<std::ptrdiff_t>(count) * per);
        XFree(syms);

        // The probe is the last spare keycode; ours as long as it holds nothing or our symbol.
        if (probe && !rowEmpty(probe) && !(probeBound && symAt(probe, 0) == XK_VoidSymbol))
            probe = 0;
        if (!probe && recordDisplay)
            for (int kc = maxKeycode; kc >= minKeycode && !probe; --kc)
                if (rowEmpty(kc)) {
                    probe = static_cast<KeyCode>(kc);
                    probeBound = false;
                    borrowed.erase(probe);
                }
        for (int kc = minKeycode; kc <= maxKeycode; ++kc) {
            if (kc == probe)
                continue;
            auto it = borrowed.find(static_cast<KeyCode>(kc));
            if (rowEmpty(kc)) {
                if (it == borrowed.end())
                    borrowed[static_cast<KeyCode>(kc)] = Borrowed{};
                else
                    it->second.lower = it->second.upper = NoSymbol; // our binding was dropped with a new layout
            } else if (it != borrowed.end() && (it->second.lower == NoSymbol || symAt(kc, 0) != it->second.lower)) {
                borrowed.erase(it); // the layout uses this keycode now
            }
        }
    }

    // The active group and the locked modifiers (Caps Lock, Num Lock), read from the server.
    void readState()
    {
        const int oldGroup = group;
        const unsigned oldMods = lockedMods;
        group = 0;
        lockedMods = 0;
        XkbStateRec state{};
        if (xkbEventType >= 0 && XkbGetState(display, XkbUseCoreKbd, &state) == Success) {
            group = state.group;
            lockedMods = state.locked_mods;
        }
        if (group != oldGroup || lockedMods != oldMods)
            layoutKeys.clear();
    }

    // The keycode of a symbol and whether Shift selects it, in the first group as a key's name
    // has it; borrows a keycode when the layout has none.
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
        if (auto kc = borrow(sym, true))
            return std::pair{*kc, false};
        return std::nullopt;
    }

    // What a key types in the current state with Shift pressed or not, as clients read it: the
    // key type picks the level, and Caps Lock that the type leaves unused capitalises.
    KeySym typedBy(KeyCode kc, bool shift) const
    {
        const int groups = XkbKeyNumGroups(xkb, kc);
        if (groups == 0)
            return NoSymbol;
        int g = group;
        if (g >= groups) {
            const unsigned info = XkbKeyGroupInfo(xkb, kc);
            switch (XkbOutOfRangeGroupAction(info)) {
            case XkbRedirectIntoRange: g = static_cast<int>(XkbOutOfRangeGroupNumber(info)) < groups ? static_cast<int>(XkbOutOfRangeGroupNumber(info)) : 0; break;
            case XkbClampIntoRange: g = groups - 1; break;
            default: g %= groups; break;
            }
        }
        const XkbKeyTypePtr type = XkbKeyKeyType(xkb, kc, g);
        const unsigned mods = lockedMods | (shift ? ShiftMask : 0u);
        const unsigned relevant = mods & type->mods.mask;
        int level = 0;
        unsigned preserved = 0;
        for (int i = 0; i < type->map_count; ++i) {
            const XkbKTMapEntryRec& entry = type->map[i];
            if (entry.active && entry.mods.mask == relevant) {
                level = entry.level;
                preserved = type->preserve ? type->preserve[i].mask : 0;
                break;
            }
        }
        if (level >= XkbKeyGroupWidth(xkb, kc, g))
            return NoSymbol;
        KeySym sym = XkbKeySymEntry(xkb, kc, level, g);
        const unsigned consumed = type->mods.mask & ~preserved;
        if ((mods & LockMask) && !(consumed & LockMask)) {
            KeySym lower = sym, upper = sym;
            XConvertCase(sym, &lower, &upper);
            sym = upper;
        }
        return sym;
    }

    // How to type `sym` so that it arrives as it is: a key of the layout in the active group,
    // else a borrowed keycode bound to it, else one bound to it now. None when every borrowed
    // keycode still waits for its last batch to be read.
    std::optional<std::pair<KeyCode, bool>> strokeFor(KeySym sym)
    {
        if (auto key = layoutStroke(sym))
            return key;
        for (auto& [kc, b] : borrowed)
            if (b.lower != NoSymbol && (b.lower == sym || b.upper == sym))
                return std::pair{kc, borrowedNeedsShift(b, sym)};
        if (auto kc = borrow(sym, false))
            return std::pair{*kc, borrowedNeedsShift(borrowed[*kc], sym)};
        return std::nullopt;
    }

    // The layout's key for `sym` in the current state, remembered until the map or the state
    // changes: a long text would otherwise look at every key for every character.
    std::map<KeySym, std::optional<std::pair<KeyCode, bool>>> layoutKeys;
    std::optional<std::pair<KeyCode, bool>> layoutStroke(KeySym sym)
    {
        auto known = layoutKeys.find(sym);
        if (known == layoutKeys.end())
            known = layoutKeys.emplace(sym, findLayoutStroke(sym)).first;
        return known->second;
    }

    std::optional<std::pair<KeyCode, bool>> findLayoutStroke(KeySym sym) const
    {
        if (xkb) {
            std::optional<KeyCode> shifted;
            for (int kc = minKeycode; kc <= maxKeycode; ++kc) {
                if (borrowed.count(static_cast<KeyCode>(kc)))
                    continue;
                if (typedBy(static_cast<KeyCode>(kc), false) == sym)
                    return std::pair{static_cast<KeyCode>(kc), false};
                if (!shifted && typedBy(static_cast<KeyCode>(kc), true) == sym)
                    shifted = static_cast<KeyCode>(kc);
            }
            if (shifted)
                return std::pair{*shifted, true};
        } else {
            for (int kc = minKeycode; kc <= maxKeycode; ++kc)
                for (int column : {0, 1})
                    if (symAt(kc, column) == sym && !borrowed.count(static_cast<KeyCode>(kc)))
                        return std::pair{static_cast<KeyCode>(kc), column == 1};
        }
        return std::nullopt;
    }

    // A keycode bound to both cases of a letter is alphabetic: Shift and Caps Lock each give the
    // capital, both together the small letter.
    bool borrowedNeedsShift(const Borrowed& b, KeySym sym) const
    {
        if (b.lower == b.upper)
            return false;
        const bool capsLock = (lockedMods & LockMask) != 0;
        return (sym == b.upper) != capsLock;
    }

    bool cleared(const Borrowed& b) const { return b.batch == 0 || b.batch <= clearedBatch; }

    // Binds a borrowed keycode to `sym` (with its other case, where it has one): a free one, else
    // the one used longest ago among those whose last batch has been read. `evenUnread` allows
    // one still being read when none is, for a key that cannot wait: never one held down.
    std::optional<KeyCode> borrow(KeySym sym, bool evenUnread)
    {
        auto pick = borrowed.end();
        for (auto it = borrowed.begin(); it != borrowed.end(); ++it) {
            const Borrowed& b = it->second;
            if (down.count(it->first) || b.batch == batch)
                continue;
            if (!evenUnread && !cleared(b))
                continue;
            if (pick == borrowed.end())
                pick = it;
            else {
                const Borrowed& p = pick->second;
                const bool itFree = b.lower == NoSymbol, pickFree = p.lower == NoSymbol;
                const bool itRead = cleared(b), pickRead = cleared(p);
                if ((itFree && !pickFree) || (itFree == pickFree && itRead && !pickRead)
                    || (itFree == pickFree && itRead == pickRead && b.used < p.used))
                    pick = it;
            }
        }
        if (pick == borrowed.end())
            return std::nullopt;
        KeySym lower = sym, upper = sym;
        XConvertCase(sym, &lower, &upper);
        if (lower == NoSymbol || upper == NoSymbol || (sym != lower && sym != upper))
            lower = upper = sym;
        KeySym syms[2] = {lower, upper};
        int row = (pick->first - minKeycode) * perKeycode;
        for (int c = 0; c < perKeycode; ++c)
            keymap[static_cast<std::size_t>(row + c)] = c < 2 ? syms[c] : NoSymbol;
        pick->second.lower = lower;
        pick->second.upper = upper;
        pick->second.batch = 0;
        unboundYet.push_back(pick->first);
        if (!holdBindings)
            bindNow();
        return pick->first;
    }

    // Sends the bindings made since the last call. With XKB, all of them in one request: each
    // request is a mapping notice every client reads the keymap anew for, and a batch of typed
    // text should cost it one, not one per character. The keys between them are sent as they are.
    void bindNow()
    {
        if (unboundYet.empty())
            return;
        const auto [first, last] = std::minmax_element(unboundYet.begin(), unboundYet.end());
        const int from = *first, count = *last - *first + 1;
        if (xkb) {
            for (KeyCode kc : unboundYet) {
                // One group, of one level for a symbol without case, else alphabetic (Shift and
                // Caps Lock give the capital). Set here directly: our copy holds no server map.
                const Borrowed& b = borrowed[kc];
                const int width = b.lower == b.upper ? 1 : 2;
                KeySym* syms = XkbResizeKeySyms(xkb, kc, width);
                if (!syms)
                    continue;
                XkbSymMapPtr map = &xkb->map->key_sym_map[kc];
                map->kt_index[0] = b.lower == b.upper ? XkbOneLevelIndex : XkbAlphabeticIndex;
                map->group_info = XkbSetGroupInfo(1, XkbWrapIntoRange, 0);
                map->width = static_cast<unsigned char>(width);
                syms[0] = b.lower;
                if (width == 2)
                    syms[1] = b.upper;
            }
            XkbMapChangesRec changes{};
            changes.changed = XkbKeySymsMask;
            changes.first_key_sym = static_cast<KeyCode>(from);
            changes.num_key_syms = static_cast<unsigned char>(count);
            XkbChangeMap(display, xkb, &changes);
            ownRanges.insert({from, count});
        } else {
            for (KeyCode kc : unboundYet) {
                const Borrowed& b = borrowed[kc];
                KeySym syms[2] = {b.lower, b.upper};
                XChangeKeyboardMapping(display, kc, 2, syms, 1);
            }
        }
        unboundYet.clear();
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
            it->second.batch = batch;
            batchUsesBorrowed = true;
        }
    }

    // Hands what was queued to the server. A batch that pressed borrowed keycodes ends with a
    // round trip, so that its events have been delivered, and a ping to the focused window,
    // which answers once it has read them.
    void flush()
    {
        if (!batchUsesBorrowed) {
            XFlush(display);
            return;
        }
        if (probe) {
            KeySym sym = probeBound ? NoSymbol : XK_VoidSymbol;
            XChangeKeyboardMapping(display, probe, 1, &sym, 1);
            probeBound = !probeBound;
            probesInFlight.push_back(batch);
        }
        XSync(display, False);
        SentBatch sent{batch, clock.now()};
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        if (recordDisplay && focus != None && focus != PointerRoot && focus != root)
            sent.client = focus & idBaseMask;
        if (Window target = findPingTarget(focus); target != None) {
            XEvent ping{};
            ping.xclient.type = ClientMessage;
            ping.xclient.window = target;
            ping.xclient.message_type = wmProtocols;
            ping.xclient.format = 32;
            ping.xclient.data.l[0] = static_cast<long>(netWmPing);
            ping.xclient.data.l[1] = sent.ping = ++pingSerial;
            ping.xclient.data.l[2] = static_cast<long>(target);
            ping.xclient.data.l[3] = static_cast<long>(pingMarker);
            sent.target = target;
            if (!watchingPongs) {
                // Answers go to the root window; one asks for them only while one waits.
                XSelectInput(display, root, StructureNotifyMask | SubstructureNotifyMask);
                watchingPongs = true;
            }
            XSendEvent(display, target, False, NoEventMask, &ping);
            XFlush(display);
        }
        sentBatches.push_back(sent);
        ++batch;
        batchUsesBorrowed = false;
    }

    void takePong(const XClientMessageEvent& pong)
    {
        if (pong.window != root || pong.message_type != wmProtocols || pong.format != 32
            || static_cast<Atom>(pong.data.l[0]) != netWmPing || static_cast<Atom>(pong.data.l[3]) != pingMarker)
            return;
        for (auto& sent : sentBatches)
            if (sent.ping == pong.data.l[1]) {
                sent.answered = true;
                silent.erase(sent.target);
            }
    }

    // The top-level window that answers pings for the input focus, if any.
    Window findPingTarget(Window focus)
    {
        if (focus == focusSeen)
            return silent.count(pingTarget) ? None : pingTarget;
        focusSeen = focus;
        pingTarget = None;
        for (Window w = focus; w != None && w != PointerRoot && w != root;) {
            Atom* protocols = nullptr;
            int count = 0;
            if (XGetWMProtocols(display, w, &protocols, &count)) {
                const bool pings = std::find(protocols, protocols + count, netWmPing) != protocols + count;
                XFree(protocols);
                if (pings) {
                    pingTarget = w;
                    break;
                }
            }
            Window rootReturn = None, parent = None, *children = nullptr;
            unsigned n = 0;
            if (!XQueryTree(display, w, &rootReturn, &parent, &children, &n))
                break;
            if (children)
                XFree(children);
            w = parent;
        }
        return silent.count(pingTarget) ? None : pingTarget;
    }

    // The client fetched the keymap after the batch's probe and has fetched nothing for a while:
    // a client reading notices fetches at each, so it has got through them.
    bool fetchedSince(const SentBatch& sent, std::chrono::milliseconds now) const
    {
        auto it = fetchedAfter.find(sent.client);
        auto last = lastFetch.find(sent.client);
        return it != fetchedAfter.end() && it->second >= sent.batch && last != lastFetch.end()
            && now - last->second >= fetchesSettled;
    }

    // Moves the read mark past the batches that have been read: the client showed it, or, for
    // one that shows nothing, the quarantine is over.
    void clearBatches()
    {
        const auto now = clock.now();
        while (!sentBatches.empty()) {
            SentBatch& front = sentBatches.front();
            const auto since = now - front.at;
            if (front.ping && !front.answered) {
                if (since < pingPatience)
                    break;
                silent.insert(front.target); // rely on the quarantine for it from now on
            } else if (!front.ping) {
                if (since < borrowedKeycodeQuarantine)
                    break;
                if (front.client && !notFetching.count(front.client) && !fetchedSince(front, now)) {
                    if (since < pingPatience)
                        break;
                    notFetching.insert(front.client);
                }
            }
            clearedBatch = front.batch;
            sentBatches.pop_front();
        }
        const bool awaiting = std::any_of(sentBatches.begin(), sentBatches.end(),
                                          [](const SentBatch& s) { return s.ping && !s.answered; });
        if (watchingPongs && !awaiting) {
            XSelectInput(display, root, NoEventMask);
            watchingPongs = false;
        }
    }

    // How long until the oldest batch may have been read.
    std::chrono::milliseconds untilRead() const
    {
        if (sentBatches.empty())
            return std::chrono::milliseconds(1);
        const SentBatch& front = sentBatches.front();
        const auto since = clock.now() - front.at;
        if (!front.ping && since < borrowedKeycodeQuarantine)
            return std::chrono::ceil<std::chrono::milliseconds>(borrowedKeycodeQuarantine - since);
        return pingPoll; // looking for the client's sign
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
    d->root = DefaultRootWindow(d->display);
    d->wmProtocols = XInternAtom(d->display, "WM_PROTOCOLS", False);
    d->netWmPing = XInternAtom(d->display, "_NET_WM_PING", False);
    d->pingMarker = XInternAtom(d->display, "_CORVANE_TYPED", False);
    // With XKB, keymap changes are told only to clients that ask for them.
    int opcode = 0, xkbEvent = 0, xkbError = 0, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
    if (XkbQueryExtension(d->display, &opcode, &xkbEvent, &xkbError, &xkbMajor, &xkbMinor)) {
        d->xkbEventType = xkbEvent;
        d->xkbOpcode = opcode;
        const unsigned long mask = XkbMapNotifyMask | XkbNewKeyboardNotifyMask;
        XkbSelectEvents(d->display, XkbUseCoreKbd, mask, mask);
    }
    if (d->xtest)
        d->startRecording(display);
}

XTestInputSink::~XTestInputSink()
{
    if (!d->display)
        return;
    if (d->xtest) {
        for (auto kc : std::set<KeyCode>(d->down))
            d->fakeKey(kc, false);
        d->flush();
        // Give borrowed keycodes back once what was typed with them has been read, within
        // reason: quitting waits a second at the most.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (!d->sentBatches.empty() && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(pingPoll);
            d->refresh();
        }
        for (auto& [kc, b] : d->borrowed) {
            if (b.lower == NoSymbol)
                continue;
            KeySym none = NoSymbol;
            XChangeKeyboardMapping(d->display, kc, 1, &none, 1);
        }
        if (d->probe && d->probeBound) {
            KeySym none = NoSymbol;
            XChangeKeyboardMapping(d->display, d->probe, 1, &none, 1);
        }
        d->stopRecording();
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
    d->readState();
    d->textPause = std::chrono::milliseconds(0);
    // First the keys of every character, so that what they borrow is bound in one go; then the
    // presses.
    std::vector<std::pair<KeyCode, bool>> strokes;
    std::size_t typed = 0;
    bool waiting = false;
    char32_t previous = 0;
    d->holdBindings = true;
    for (uint unit : QString::fromStdString(chunk).toUcs4()) {
        auto c = static_cast<char32_t>(unit);
        const std::size_t bytes = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        bool crlf = previous == '\r' && c == '\n';
        previous = c;
        const KeySym sym = keysymForCharacter(c);
        if (crlf || sym == NoSymbol) {
            typed += bytes;
            continue;
        }
        auto key = d->strokeFor(sym);
        if (!key && !d->borrowed.empty()) {
            // Every borrowed keycode still waits for its last batch to be read: rather than
            // wait here, stop; the caller offers the rest again after textPause().
            waiting = true;
            break;
        }
        typed += bytes;
        if (key) {
            strokes.push_back(*key);
            // Marked now, so that the rest of the plan does not bind it anew before its press.
            if (auto it = d->borrowed.find(key->first); it != d->borrowed.end())
                it->second.batch = d->batch;
        }
    }
    d->holdBindings = false;
    d->bindNow();
    d->switchModifiers(d->held, 0);
    for (const auto& [kc, shift] : strokes) {
        if (shift)
            d->switchModifiers(0, eventFlag::shift);
        d->fakeKey(kc, true);
        d->fakeKey(kc, false);
        if (shift)
            d->switchModifiers(eventFlag::shift, 0);
    }
    d->switchModifiers(0, d->held);
    d->flush();
    if (waiting)
        d->textPause = d->untilRead();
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
