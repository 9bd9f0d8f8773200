/*
 * Models a control-surface document as nested value types: profiles own pages, pages own controls
 * and per-device layouts, and folders own further controls. Layouts place controls by id and do
 * not hold them, so drawing a grid means resolving each id against the page. Each struct reads
 * itself from either JSON representation, and writes itself either as a Json value or straight to
 * a Writer. Optionals keep an absent member apart from a zero, false or empty one, and equality
 * sees that difference. The tables after the struct give the enumerators their text.
 */
#pragma once
// The configuration document shared by the receiver, the settings editor and the pads.

#include "model/Boxed.h"
#include "model/Enum.h"
#include "model/OBSCommand.h"
#include "model/PadModifier.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

struct PadConfig {
    // The enumerators stand in the same order as the strings in the matching EnumNames table
    // below, so insert, remove or reorder in both places together.
    enum class DeviceClass { phonePortrait, phoneLandscape, padPortrait, padLandscape, unknown };
    enum class ControlKind { button, toggle, fader, knob, dial, folder, unknown };
    enum class ActionKind { shortcut, hold, toggle, openApp, openURL, text, macro, system, obs, midiCC, unknown };
    enum class SystemKey {
        volumeUp, volumeDown, mute, playPause, next, previous, brightnessUp, brightnessDown, unknown
    };
    enum class MouseOp {
        leftClick, rightClick, doubleClick, middleClick, scrollUp, scrollDown, scrollLeft, scrollRight, unknown
    };

    struct Icon {
        enum class Kind { symbol, app, image, text, unknown };
        Kind kind = Kind::symbol;
        std::string value;
        // Absent and present-but-empty are different states, and equality compares the bytes
        // themselves.
        std::optional<std::vector<std::uint8_t>> image; // PNG

        bool operator==(const Icon&) const = default;
        static Icon decode(const Json& v);
        static Icon decode(const json::Node& v);
        Json encode() const;
        void write(json::Writer& out) const;
    };

    struct KeyStroke {
        std::uint16_t keyCode = 0;
        // The same modifiers in another order, or one listed twice, make a different stroke. The
        // hash at the end of this header is order-sensitive too.
        std::vector<PadModifier> modifiers; // order matters for equality

        bool operator==(const KeyStroke&) const = default;
        static KeyStroke decode(const Json& v);
        static KeyStroke decode(const json::Node& v);
        Json encode() const;
        void write(json::Writer& out) const;
    };

    struct AppRef {
        std::string bundleId;
        std::optional<std::string> name;

        bool operator==(const AppRef&) const = default;
        static AppRef decode(const Json& v);
        static AppRef decode(const json::Node& v);
        Json encode() const;
        void write(json::Writer& out) const;
    };

    struct MidiCC {
        // Plain 64-bit integers with no range enforced by the type, so a value set in code can be
        // any number.
        std::int64_t channel = 1;
        std::int64_t controller = 0;
        std::optional<std::int64_t> value;
        // Has three states: absent does not equal false, so clearing the flag and setting it to
        // false give unequal records.
        std::optional<bool> note;
        std::optional<bool> mcu;

        bool operator==(const MidiCC&) const = default;
        static MidiCC decode(const Json& v);
        static MidiCC decode(const json::Node& v);
        Json encode() const;
        void write(json::Writer& out) const;
    };

    // Declared early because actions and macro steps contain each other. A vector may name an
    // incomplete element type, which breaks the cycle, but MacroStep must be complete before the
    // vector's members are used.
    struct MacroStep;

    struct Action {
        // Nothing in the struct ties the kind to the optionals below. A default action is a
        // shortcut without keys, so test the optional before reading it, whatever the kind says.
        ActionKind kind = ActionKind::shortcut;
        std::optional<KeyStroke> keys;
        std::optional<KeyStroke> keys2;
        std::optional<AppRef> app;
        std::optional<std::string> url;
        std::optional<std::string> text;
        std::optional<std::vector<MacroStep>> steps;
        std::optional<SystemKey> system;
        std::optional<OBSCommand> obs;
        std::optional<MidiCC> midi;
        std::optional<std::int64_t> percent;
        std::optional<MouseOp> mouse;
        std::optional<bool> quit;

        // Only declared here, since comparing the steps needs the complete MacroStep, defined
        // further down.
        bool operator==(const Action&) const;
        bool equals(const Action& other) const { return *this == other; }
        static Action decode(const Json& v);
        static Action decode(const json::Node& v);
        Json encode() const;
        void write(json::Writer& out) const;
    };

    struct MacroStep {
        // A full action, which may carry steps of its own. Macros can therefore nest, and code
        // walking them has to recurse or bound the depth.
        Action action;
        std::optional<std::int64_t> delayMs;

        bool operator==(const MacroStep&) const;
        static MacroStep decode(const Json& v);
        static MacroStep decode(const json::Node& v);
        Json encode() const;
        void write(json::Writer& out) const;
    };

    struct ValueTarget {
        enum class Kind { systemVolume, obsInputVolume, brightness, mcuFader, scroll, midiCC, unknown };
        Kind kind = Kind::systemVolume;
        std::optional<std::string> input;
        std::optional<MidiCC> midi;

        bool operator==(const ValueTarget&) const = default;
        static ValueTarget decode(const Json& v);
        static ValueTarget decode(const json::Node& v);
        Json encode() const;
        void write(json::Writer& out) const;
    };

    struct Control {
        std::string id;
        ControlKind kind = ControlKind::button;
        std::string title;
        std::optional<Icon> icon;
        std::optional<std::string> color;
        Boxed<Action> action;
        Boxed<Action> offAction;
        Boxed<Action> decrease;
        Boxed<Action> increase;
        std::optional<ValueTarget> target;
        // Controls nest to any depth through this list, so a loop over a page's controls alone
        // misses what lies inside folders. An absent list and an empty one are unequal.
        std::optional<std::vector<Control>> children;
        std::optional<std::string> statusKey;
        std::optional<std::string> style;
        std::optional<std::string> libraryRef;

        Control();                       // fresh id
        // Explicit, so that a bare string is not silently converted to a control.
        explicit Control(std::string id); // given id
        bool operator==(const Control&) const;
        bool equals(const Control& other) const { return *this == other; }
        static Control decode(const Json& v);
        static Control decode(const json::Node& v);
        Json encode() const;
        void write(json::Writer& out) const;
    };

    struct Placement {
        // A reference by id, not ownership. The type does not ensure that such a control exists,
        // so a lookup may come back null.
        std::string controlId;
        std::int64_t x = 0;
        std::int64_t y = 0;
        // The raw width takes part in equality: absent and 1 both span one cell, yet the two
        // placements compare unequal.
        std::optional<std::int64_t> w;
        std::optional<std::int64_t> h;

        // Absent or below 2 spans one cell.
        std::int64_t spanW() const { return w && *w >= 2 ? *w : 1; }
        // A height of 3 gives 3, while absent, 1, 0 and -4 all give 1. The presence test comes
        // first, so an empty optional is not dereferenced.
        std::int64_t spanH() const { return h && *h >= 2 ? *h : 1; }

        bool operator==(const Placement&) const = default;
        static Placement decode(const Json& v);
        static Placement decode(const json::Node& v);
        Json encode() const;
        void write(json::Writer& out) const;
    };

    struct Layout {
        DeviceClass device = DeviceClass::phonePortrait;
        // A default layout is a grid of 0 by 0; check before dividing by either dimension.
        std::int64_t columns = 0;
        std::int64_t rows = 0;
        std::vector<Placement> placements;

        bool operator==(const Layout&) const = default;
        static Layout decode(const Json& v);
        static Layout decode(const json::Node& v);
        Json encode() const;
        void write(json::Writer& out) const;
    };

    struct Page {
        std::string id;
        std::string name;
        std::vector<Control> controls;
        // The list itself does not prevent two layouts for one device class. Lookup takes the
        // first, so the order decides which one is used.
        std::vector<Layout> layouts;

        Page();
        explicit Page(std::string id);
        // The first layout of that device class, or none.
        const Layout* layout(DeviceClass device) const;
        // Points into the layouts vector: null when nothing matches, and dangling once the vector
        // reallocates or the element is erased.
        Layout* layout(DeviceClass device);

        // Can be defaulted, unlike in Control, because the element types are complete by this
        // point.
        bool operator==(const Page&) const = default;
        static Page decode(const Json& v);
        static Page decode(const json::Node& v);
        Json encode() const;
        void write(json::Writer& out) const;
    };

    struct Profile {
        std::string id;
        std::string name;
        std::optional<Icon> icon;
        std::optional<std::string> color;
        std::vector<std::string> apps;
        std::vector<Page> pages;

        Profile();
        explicit Profile(std::string id);
        bool operator==(const Profile&) const = default;
        static Profile decode(const Json& v);
        static Profile decode(const json::Node& v);
        Json encode() const;
        void write(json::Writer& out) const;
    };

    std::int64_t schemaVersion = 1;
    // Part of equality, so two documents with identical content but different revisions compare
    // unequal.
    std::int64_t revision = 0;
    bool autoSwitch = false;
    // Names a profile by id without guaranteeing that it is in the list; handle a missing match as
    // well as an absent id.
    std::optional<std::string> defaultProfileId;
    std::vector<Profile> profiles;

    bool operator==(const PadConfig&) const = default;

    // The first control with that id, walking profiles, pages and folders in document order.
    const Control* findControl(const std::string& id) const;
    // Edits through the result change this document in place. Adding or removing profiles, pages
    // or controls can invalidate the pointer, so look the id up again afterwards. With duplicate
    // ids the later ones are not reachable this way.
    Control* findControl(const std::string& id);

    // Throws json::DecodeError when the value breaks any rule; nothing partial is returned.
    static PadConfig decode(const Json& v);
    static PadConfig decode(const json::Node& v);
    Json encode() const;
    void write(json::Writer& out) const;
    // One part of what write() writes, so that a large document can be written on several
    // threads: the part with `head` begins the document, the one with `tail` ends it, and each
    // writes profiles [from, to). A part without the head follows at least one profile.
    void writePart(json::Writer& out, std::size_t from, std::size_t to, bool head, bool tail) const;
};

// The first control with that id in a list and its descendants (depth-first, pre-order).
const PadConfig::Control* findControl(const std::vector<PadConfig::Control>& controls, const std::string& id);
// For a folder F holding A, followed by a sibling B, the order is F, A, B. A match inside an
// earlier folder therefore wins over a later top-level one.
PadConfig::Control* findControl(std::vector<PadConfig::Control>& controls, const std::string& id);

template <>
struct EnumNames<PadConfig::DeviceClass> {
    // The size is written by hand: too many strings fail to compile, but too few leave empty views
    // at the end without an error. Raise it along with the enum.
    static constexpr std::array<std::string_view, 5> names{
        "phonePortrait", "phoneLandscape", "padPortrait", "padLandscape", "unknown"};
};
template <>
struct EnumNames<PadConfig::ControlKind> {
    static constexpr std::array<std::string_view, 7> names{
        "button", "toggle", "fader", "knob", "dial", "folder", "unknown"};
};
template <>
struct EnumNames<PadConfig::ActionKind> {
    static constexpr std::array<std::string_view, 11> names{
        "shortcut", "hold", "toggle", "openApp", "openURL", "text", "macro", "system", "obs", "midiCC", "unknown"};
};
template <>
struct EnumNames<PadConfig::SystemKey> {
    static constexpr std::array<std::string_view, 9> names{
        "volumeUp", "volumeDown", "mute", "playPause", "next", "previous", "brightnessUp", "brightnessDown", "unknown"};
};
template <>
struct EnumNames<PadConfig::MouseOp> {
    static constexpr std::array<std::string_view, 9> names{
        "leftClick", "rightClick", "doubleClick", "middleClick", "scrollUp", "scrollDown", "scrollLeft",
        "scrollRight", "unknown"};
};
template <>
struct EnumNames<PadConfig::Icon::Kind> {
    static constexpr std::array<std::string_view, 5> names{"symbol", "app", "image", "text", "unknown"};
};
template <>
struct EnumNames<PadConfig::ValueTarget::Kind> {
    static constexpr std::array<std::string_view, 7> names{
        "systemVolume", "obsInputVolume", "brightness", "mcuFader", "scroll", "midiCC", "unknown"};
};

} // namespace corvane

// Lets a KeyStroke be the key of an unordered container. It covers the same two fields as
// equality, so equal strokes hash alike; a field added to the struct may be left out here, but one
// dropped from equality must go.
template <>
struct std::hash<corvane::PadConfig::KeyStroke> {
    std::size_t operator()(const corvane::PadConfig::KeyStroke& k) const noexcept
    {
        std::size_t h = k.keyCode;
        // Multiplying before adding makes the order count. From key code 4, modifiers with values
        // 1 then 2 give 126, then 3909; reversed they give 127, then 3939. The added 1 keeps a
        // modifier of value 0 on key code 0 from hashing like no modifier. Overflow wraps
        // harmlessly, as the type is unsigned.
        for (auto m : k.modifiers)
            h = h * 31 + static_cast<std::size_t>(m) + 1;
        return h;
    }
};
