#include "model/PadConfig.h"

#include "model/JsonWriter.h"
#include "model/Parallel.h"
#include "model/Uuid.h"

#include <iterator>

namespace corvane {

using namespace json;


// Each record is read by one template, for a parsed Json and for a Document's Node alike, and
// written once through a json::Writer, as a Json value or as text. Members are written in the
// order of their names' bytes (the order of a Json object).

// Icon

namespace {
template <typename V>
PadConfig::Icon readIcon(const V& v)
{
    object(v);
    PadConfig::Icon i;
    i.kind = decodeLenient<PadConfig::Icon::Kind>(requiredMember(v, "kind"));
    i.value = requiredString(v, "value");
    i.image = optionalBytes(v, "image");
    return i;
}
} // namespace

PadConfig::Icon PadConfig::Icon::decode(const Json& v) { return readIcon(v); }
PadConfig::Icon PadConfig::Icon::decode(const json::Node& v) { return readIcon(v); }
Json PadConfig::Icon::encode() const { return tree(*this); }

void PadConfig::Icon::write(Writer& out) const
{
    out.beginObject();
    if (image)
        field(out, "image", base64Encode(*image));
    enumField(out, "kind", kind);
    field(out, "value", value);
    out.endObject();
}

// KeyStroke

namespace {
template <typename V>
PadConfig::KeyStroke readKeyStroke(const V& v)
{
    object(v);
    PadConfig::KeyStroke k;
    k.keyCode = requiredUInt16(v, "keyCode");
    k.modifiers = requiredList<PadModifier>(v, "modifiers", [](const V& m) { return padModifier::decode(m); });
    return k;
}
} // namespace

PadConfig::KeyStroke PadConfig::KeyStroke::decode(const Json& v) { return readKeyStroke(v); }
PadConfig::KeyStroke PadConfig::KeyStroke::decode(const json::Node& v) { return readKeyStroke(v); }
Json PadConfig::KeyStroke::encode() const { return tree(*this); }

void PadConfig::KeyStroke::write(Writer& out) const
{
    out.beginObject();
    field(out, "keyCode", std::int64_t{keyCode});
    out.key("modifiers");
    out.beginArray();
    for (auto m : modifiers)
        out.string(rawName(m));
    out.endArray();
    out.endObject();
}

// AppRef

namespace {
template <typename V>
PadConfig::AppRef readAppRef(const V& v)
{
    object(v);
    PadConfig::AppRef a;
    a.bundleId = requiredString(v, "bundleId");
    a.name = optionalString(v, "name");
    return a;
}
} // namespace

PadConfig::AppRef PadConfig::AppRef::decode(const Json& v) { return readAppRef(v); }
PadConfig::AppRef PadConfig::AppRef::decode(const json::Node& v) { return readAppRef(v); }
Json PadConfig::AppRef::encode() const { return tree(*this); }

void PadConfig::AppRef::write(Writer& out) const
{
    out.beginObject();
    field(out, "bundleId", bundleId);
    optionalField(out, "name", name);
    out.endObject();
}

// MidiCC

namespace {
template <typename V>
PadConfig::MidiCC readMidiCC(const V& v)
{
    object(v);
    PadConfig::MidiCC m;
    m.channel = requiredInt(v, "channel");
    m.controller = requiredInt(v, "controller");
    m.value = optionalInt(v, "value");
    m.note = optionalBool(v, "note");
    m.mcu = optionalBool(v, "mcu");
    return m;
}
} // namespace

PadConfig::MidiCC PadConfig::MidiCC::decode(const Json& v) { return readMidiCC(v); }
PadConfig::MidiCC PadConfig::MidiCC::decode(const json::Node& v) { return readMidiCC(v); }
Json PadConfig::MidiCC::encode() const { return tree(*this); }

void PadConfig::MidiCC::write(Writer& out) const
{
    out.beginObject();
    field(out, "channel", channel);
    field(out, "controller", controller);
    optionalField(out, "mcu", mcu);
    optionalField(out, "note", note);
    optionalField(out, "value", value);
    out.endObject();
}

// Action and MacroStep

bool PadConfig::Action::operator==(const Action&) const = default;
bool PadConfig::MacroStep::operator==(const MacroStep&) const = default;

namespace {
template <typename V>
PadConfig::Action readAction(const V& v)
{
    using Action = PadConfig::Action;
    object(v);
    Action a;
    a.kind = decodeLenient<PadConfig::ActionKind>(requiredMember(v, "kind"));
    a.keys = optionalRecord<PadConfig::KeyStroke>(v, "keys");
    a.keys2 = optionalRecord<PadConfig::KeyStroke>(v, "keys2");
    a.app = optionalRecord<PadConfig::AppRef>(v, "app");
    a.url = optionalString(v, "url");
    a.text = optionalString(v, "text");
    a.steps = optionalList<PadConfig::MacroStep>(v, "steps", [](const V& s) { return PadConfig::MacroStep::decode(s); });
    a.system = optionalLenient<PadConfig::SystemKey>(v, "system");
    a.obs = optionalRecord<OBSCommand>(v, "obs");
    a.midi = optionalRecord<PadConfig::MidiCC>(v, "midi");
    a.percent = optionalInt(v, "percent");
    a.mouse = optionalLenient<PadConfig::MouseOp>(v, "mouse");
    a.quit = optionalBool(v, "quit");
    return a;
}

template <typename V>
PadConfig::MacroStep readMacroStep(const V& v)
{
    object(v);
    PadConfig::MacroStep s;
    s.action = PadConfig::Action::decode(requiredMember(v, "action"));
    s.delayMs = optionalInt(v, "delayMs");
    return s;
}
} // namespace

PadConfig::Action PadConfig::Action::decode(const Json& v) { return readAction(v); }
PadConfig::Action PadConfig::Action::decode(const json::Node& v) { return readAction(v); }
Json PadConfig::Action::encode() const { return tree(*this); }

void PadConfig::Action::write(Writer& out) const
{
    out.beginObject();
    recordField(out, "app", app);
    recordField(out, "keys", keys);
    recordField(out, "keys2", keys2);
    enumField(out, "kind", kind);
    recordField(out, "midi", midi);
    optionalField(out, "mouse", mouse);
    recordField(out, "obs", obs);
    optionalField(out, "percent", percent);
    optionalField(out, "quit", quit);
    if (steps)
        recordList(out, "steps", *steps);
    optionalField(out, "system", system);
    optionalField(out, "text", text);
    optionalField(out, "url", url);
    out.endObject();
}

PadConfig::MacroStep PadConfig::MacroStep::decode(const Json& v) { return readMacroStep(v); }
PadConfig::MacroStep PadConfig::MacroStep::decode(const json::Node& v) { return readMacroStep(v); }
Json PadConfig::MacroStep::encode() const { return tree(*this); }

void PadConfig::MacroStep::write(Writer& out) const
{
    out.beginObject();
    out.key("action");
    action.write(out);
    optionalField(out, "delayMs", delayMs);
    out.endObject();
}

// ValueTarget

namespace {
template <typename V>
PadConfig::ValueTarget readValueTarget(const V& v)
{
    object(v);
    PadConfig::ValueTarget t;
    t.kind = decodeLenient<PadConfig::ValueTarget::Kind>(requiredMember(v, "kind"));
    t.input = optionalString(v, "input");
    t.midi = optionalRecord<PadConfig::MidiCC>(v, "midi");
    return t;
}
} // namespace

PadConfig::ValueTarget PadConfig::ValueTarget::decode(const Json& v) { return readValueTarget(v); }
PadConfig::ValueTarget PadConfig::ValueTarget::decode(const json::Node& v) { return readValueTarget(v); }
Json PadConfig::ValueTarget::encode() const { return tree(*this); }

void PadConfig::ValueTarget::write(Writer& out) const
{
    out.beginObject();
    optionalField(out, "input", input);
    enumField(out, "kind", kind);
    recordField(out, "midi", midi);
    out.endObject();
}

// Control

PadConfig::Control::Control() : id(newUuid()) {}
PadConfig::Control::Control(std::string id) : id(std::move(id)) {}
// Written out: clang 14 crashes on a defaulted comparison of this type, which holds itself.
bool PadConfig::Control::operator==(const Control& o) const
{
    if (children.has_value() != o.children.has_value())
        return false;
    if (children) {
        if (children->size() != o.children->size())
            return false;
        for (std::size_t i = 0; i < children->size(); ++i)
            if (!((*children)[i] == (*o.children)[i]))
                return false;
    }
    return id == o.id && kind == o.kind && title == o.title && icon == o.icon && color == o.color
           && action == o.action && offAction == o.offAction && decrease == o.decrease && increase == o.increase
           && target == o.target && statusKey == o.statusKey && style == o.style && libraryRef == o.libraryRef;
}

namespace {
template <typename V>
PadConfig::Control readControl(const V& v)
{
    using Control = PadConfig::Control;
    object(v);
    Control c(requiredString(v, "id"));
    c.kind = decodeLenient<PadConfig::ControlKind>(requiredMember(v, "kind"));
    c.title = requiredString(v, "title");
    c.icon = optionalRecord<PadConfig::Icon>(v, "icon");
    c.color = optionalString(v, "color");
    c.action = optionalRecord<PadConfig::Action>(v, "action");
    c.offAction = optionalRecord<PadConfig::Action>(v, "offAction");
    c.decrease = optionalRecord<PadConfig::Action>(v, "decrease");
    c.increase = optionalRecord<PadConfig::Action>(v, "increase");
    c.target = optionalRecord<PadConfig::ValueTarget>(v, "target");
    c.children = optionalList<Control>(v, "children", [](const V& child) { return Control::decode(child); });
    c.statusKey = optionalString(v, "statusKey");
    c.style = optionalString(v, "style");
    c.libraryRef = optionalString(v, "libraryRef");
    return c;
}
} // namespace

PadConfig::Control PadConfig::Control::decode(const Json& v) { return readControl(v); }
PadConfig::Control PadConfig::Control::decode(const json::Node& v) { return readControl(v); }
Json PadConfig::Control::encode() const { return tree(*this); }

void PadConfig::Control::write(Writer& out) const
{
    out.beginObject();
    recordField(out, "action", action);
    if (children)
        recordList(out, "children", *children);
    optionalField(out, "color", color);
    recordField(out, "decrease", decrease);
    recordField(out, "icon", icon);
    field(out, "id", id);
    recordField(out, "increase", increase);
    enumField(out, "kind", kind);
    optionalField(out, "libraryRef", libraryRef);
    recordField(out, "offAction", offAction);
    optionalField(out, "statusKey", statusKey);
    optionalField(out, "style", style);
    recordField(out, "target", target);
    field(out, "title", title);
    out.endObject();
}

// Placement and Layout

namespace {
template <typename V>
PadConfig::Placement readPlacement(const V& v)
{
    object(v);
    PadConfig::Placement p;
    p.controlId = requiredString(v, "controlId");
    p.x = requiredInt(v, "x");
    p.y = requiredInt(v, "y");
    p.w = optionalInt(v, "w");
    p.h = optionalInt(v, "h");
    return p;
}

template <typename V>
PadConfig::Layout readLayout(const V& v)
{
    object(v);
    PadConfig::Layout l;
    l.device = decodeLenient<PadConfig::DeviceClass>(requiredMember(v, "device"));
    l.columns = requiredInt(v, "columns");
    l.rows = requiredInt(v, "rows");
    l.placements = requiredList<PadConfig::Placement>(v, "placements", [](const V& p) { return PadConfig::Placement::decode(p); });
    return l;
}
} // namespace

PadConfig::Placement PadConfig::Placement::decode(const Json& v) { return readPlacement(v); }
PadConfig::Placement PadConfig::Placement::decode(const json::Node& v) { return readPlacement(v); }
Json PadConfig::Placement::encode() const { return tree(*this); }

void PadConfig::Placement::write(Writer& out) const
{
    out.beginObject();
    field(out, "controlId", controlId);
    optionalField(out, "h", h);
    optionalField(out, "w", w);
    field(out, "x", x);
    field(out, "y", y);
    out.endObject();
}

PadConfig::Layout PadConfig::Layout::decode(const Json& v) { return readLayout(v); }
PadConfig::Layout PadConfig::Layout::decode(const json::Node& v) { return readLayout(v); }
Json PadConfig::Layout::encode() const { return tree(*this); }

void PadConfig::Layout::write(Writer& out) const
{
    out.beginObject();
    field(out, "columns", columns);
    enumField(out, "device", device);
    recordList(out, "placements", placements);
    field(out, "rows", rows);
    out.endObject();
}

// Page

PadConfig::Page::Page() : id(newUuid()) {}
PadConfig::Page::Page(std::string id) : id(std::move(id)) {}

const PadConfig::Layout* PadConfig::Page::layout(DeviceClass device) const
{
    for (const auto& l : layouts)
        if (l.device == device)
            return &l;
    return nullptr;
}

PadConfig::Layout* PadConfig::Page::layout(DeviceClass device)
{
    return const_cast<Layout*>(std::as_const(*this).layout(device));
}

namespace {
template <typename V>
PadConfig::Page readPage(const V& v)
{
    object(v);
    PadConfig::Page p(requiredString(v, "id"));
    p.name = requiredString(v, "name");
    p.controls = requiredList<PadConfig::Control>(v, "controls", [](const V& c) { return PadConfig::Control::decode(c); });
    p.layouts = requiredList<PadConfig::Layout>(v, "layouts", [](const V& l) { return PadConfig::Layout::decode(l); });
    return p;
}
} // namespace

PadConfig::Page PadConfig::Page::decode(const Json& v) { return readPage(v); }
PadConfig::Page PadConfig::Page::decode(const json::Node& v) { return readPage(v); }
Json PadConfig::Page::encode() const { return tree(*this); }

void PadConfig::Page::write(Writer& out) const
{
    out.beginObject();
    recordList(out, "controls", controls);
    field(out, "id", id);
    recordList(out, "layouts", layouts);
    field(out, "name", name);
    out.endObject();
}

// Profile

PadConfig::Profile::Profile() : id(newUuid()) {}
PadConfig::Profile::Profile(std::string id) : id(std::move(id)) {}

namespace {
template <typename V>
PadConfig::Profile readProfile(const V& v)
{
    object(v);
    PadConfig::Profile p(requiredString(v, "id"));
    p.name = requiredString(v, "name");
    p.icon = optionalRecord<PadConfig::Icon>(v, "icon");
    p.color = optionalString(v, "color");
    p.apps = requiredStringList(v, "apps");
    p.pages = requiredList<PadConfig::Page>(v, "pages", [](const V& page) { return PadConfig::Page::decode(page); });
    return p;
}
} // namespace

PadConfig::Profile PadConfig::Profile::decode(const Json& v) { return readProfile(v); }
PadConfig::Profile PadConfig::Profile::decode(const json::Node& v) { return readProfile(v); }
Json PadConfig::Profile::encode() const { return tree(*this); }

void PadConfig::Profile::write(Writer& out) const
{
    out.beginObject();
    stringList(out, "apps", apps);
    optionalField(out, "color", color);
    recordField(out, "icon", icon);
    field(out, "id", id);
    field(out, "name", name);
    recordList(out, "pages", pages);
    out.endObject();
}

// Document

namespace {
std::vector<PadConfig::Profile> readProfiles(const Json& v)
{
    return requiredList<PadConfig::Profile>(v, "profiles", [](const Json& p) { return PadConfig::Profile::decode(p); });
}

// A large document's scenes are read on several threads, each a run of them; nothing is kept when
// any of them breaks a rule.
std::vector<PadConfig::Profile> readProfiles(const json::Node& v)
{
    constexpr std::size_t kParallelValues = 1 << 16;
    const json::Node& list = requiredMember(v, "profiles");
    auto readOne = [](const json::Node& p) { return PadConfig::Profile::decode(p); };
    if (!list.is_array() || static_cast<std::size_t>(list.next() - &list) < kParallelValues)
        return toList<PadConfig::Profile>(list, readOne);
    std::vector<const json::Node*> items;
    std::vector<std::size_t> weights;
    items.reserve(list.size());
    weights.reserve(list.size());
    for (const auto& p : list) {
        items.push_back(&p);
        weights.push_back(static_cast<std::size_t>(p.next() - &p));
    }
    const std::size_t threads = parallel::threads();
    const auto bounds = parallel::split(weights, threads * 4);
    std::vector<std::vector<PadConfig::Profile>> runs(bounds.size() - 1);
    parallel::forEach(runs.size(), threads, [&](std::size_t r) {
        runs[r].reserve(bounds[r + 1] - bounds[r]);
        for (std::size_t i = bounds[r]; i < bounds[r + 1]; ++i)
            runs[r].push_back(readOne(*items[i]));
    });
    std::vector<PadConfig::Profile> profiles;
    profiles.reserve(items.size());
    for (auto& run : runs)
        std::move(run.begin(), run.end(), std::back_inserter(profiles));
    return profiles;
}

template <typename V>
PadConfig readConfig(const V& v)
{
    // Bounds every recursive walk below (decode, encode, equality, lookups).
    requireDepth(v);
    DepthChecked checked;
    object(v);
    PadConfig c;
    c.schemaVersion = requiredInt(v, "schemaVersion");
    c.revision = requiredInt(v, "revision");
    c.autoSwitch = requiredBool(v, "autoSwitch");
    c.defaultProfileId = optionalString(v, "defaultProfileId");
    c.profiles = readProfiles(v);
    return c;
}
} // namespace

PadConfig PadConfig::decode(const Json& v) { return readConfig(v); }
PadConfig PadConfig::decode(const json::Node& v) { return readConfig(v); }
Json PadConfig::encode() const { return tree(*this); }

void PadConfig::write(Writer& out) const
{
    writePart(out, 0, profiles.size(), true, true);
}

void PadConfig::writePart(Writer& out, std::size_t from, std::size_t to, bool head, bool tail) const
{
    if (head) {
        out.beginObject();
        field(out, "autoSwitch", autoSwitch);
        optionalField(out, "defaultProfileId", defaultProfileId);
        out.key("profiles");
        out.beginArray();
    }
    for (std::size_t i = from; i < to; ++i)
        profiles[i].write(out);
    if (tail) {
        out.endArray();
        field(out, "revision", revision);
        field(out, "schemaVersion", schemaVersion);
        out.endObject();
    }
}

const PadConfig::Control* findControl(const std::vector<PadConfig::Control>& controls, const std::string& id)
{
    for (const auto& c : controls) {
        if (c.id == id)
            return &c;
        if (c.children)
            if (const auto* found = findControl(*c.children, id))
                return found;
    }
    return nullptr;
}

PadConfig::Control* findControl(std::vector<PadConfig::Control>& controls, const std::string& id)
{
    return const_cast<PadConfig::Control*>(findControl(std::as_const(controls), id));
}

const PadConfig::Control* PadConfig::findControl(const std::string& id) const
{
    for (const auto& profile : profiles)
        for (const auto& page : profile.pages)
            if (const auto* found = corvane::findControl(page.controls, id))
                return found;
    return nullptr;
}

PadConfig::Control* PadConfig::findControl(const std::string& id)
{
    return const_cast<Control*>(std::as_const(*this).findControl(id));
}

} // namespace corvane
