#include "model/PadConfig.h"

#include "model/Uuid.h"

namespace corvane {

using namespace json;

namespace {

template <typename T>
Json encodeList(const std::vector<T>& items)
{
    Json arr = Json::array();
    for (const auto& item : items)
        arr.push_back(item.encode());
    return arr;
}

} // namespace

// Icon

PadConfig::Icon PadConfig::Icon::decode(const Json& v)
{
    object(v);
    Icon i;
    i.kind = decodeLenient<Kind>(requiredMember(v, "kind"));
    i.value = requiredString(v, "value");
    i.image = optionalBytes(v, "image");
    return i;
}

Json PadConfig::Icon::encode() const
{
    Json j = Json::object();
    j["kind"] = rawValue(kind);
    j["value"] = value;
    if (image)
        j["image"] = base64Encode(*image);
    return j;
}

// KeyStroke

PadConfig::KeyStroke PadConfig::KeyStroke::decode(const Json& v)
{
    object(v);
    KeyStroke k;
    k.keyCode = requiredUInt16(v, "keyCode");
    k.modifiers = requiredList<PadModifier>(v, "modifiers", padModifier::decode);
    return k;
}

Json PadConfig::KeyStroke::encode() const
{
    Json mods = Json::array();
    for (auto m : modifiers)
        mods.push_back(rawValue(m));
    return Json{{"keyCode", keyCode}, {"modifiers", std::move(mods)}};
}

// AppRef

PadConfig::AppRef PadConfig::AppRef::decode(const Json& v)
{
    object(v);
    AppRef a;
    a.bundleId = requiredString(v, "bundleId");
    a.name = optionalString(v, "name");
    return a;
}

Json PadConfig::AppRef::encode() const
{
    Json j = Json::object();
    j["bundleId"] = bundleId;
    putOptional(j, "name", name);
    return j;
}

// MidiCC

PadConfig::MidiCC PadConfig::MidiCC::decode(const Json& v)
{
    object(v);
    MidiCC m;
    m.channel = requiredInt(v, "channel");
    m.controller = requiredInt(v, "controller");
    m.value = optionalInt(v, "value");
    m.note = optionalBool(v, "note");
    m.mcu = optionalBool(v, "mcu");
    return m;
}

Json PadConfig::MidiCC::encode() const
{
    Json j = Json::object();
    j["channel"] = channel;
    j["controller"] = controller;
    putOptional(j, "value", value);
    putOptional(j, "note", note);
    putOptional(j, "mcu", mcu);
    return j;
}

// Action and MacroStep

bool PadConfig::Action::operator==(const Action&) const = default;
bool PadConfig::MacroStep::operator==(const MacroStep&) const = default;

PadConfig::Action PadConfig::Action::decode(const Json& v)
{
    object(v);
    Action a;
    a.kind = decodeLenient<ActionKind>(requiredMember(v, "kind"));
    a.keys = optionalRecord<KeyStroke>(v, "keys");
    a.keys2 = optionalRecord<KeyStroke>(v, "keys2");
    a.app = optionalRecord<AppRef>(v, "app");
    a.url = optionalString(v, "url");
    a.text = optionalString(v, "text");
    a.steps = optionalList<MacroStep>(v, "steps", MacroStep::decode);
    a.system = optionalLenient<SystemKey>(v, "system");
    a.obs = optionalRecord<OBSCommand>(v, "obs");
    a.midi = optionalRecord<MidiCC>(v, "midi");
    a.percent = optionalInt(v, "percent");
    a.mouse = optionalLenient<MouseOp>(v, "mouse");
    a.quit = optionalBool(v, "quit");
    return a;
}

Json PadConfig::Action::encode() const
{
    Json j = Json::object();
    j["kind"] = rawValue(kind);
    putRecord(j, "keys", keys);
    putRecord(j, "keys2", keys2);
    putRecord(j, "app", app);
    putOptional(j, "url", url);
    putOptional(j, "text", text);
    if (steps)
        j["steps"] = encodeList(*steps);
    putEnum(j, "system", system);
    putRecord(j, "obs", obs);
    putRecord(j, "midi", midi);
    putOptional(j, "percent", percent);
    putEnum(j, "mouse", mouse);
    putOptional(j, "quit", quit);
    return j;
}

PadConfig::MacroStep PadConfig::MacroStep::decode(const Json& v)
{
    object(v);
    MacroStep s;
    s.action = Action::decode(requiredMember(v, "action"));
    s.delayMs = optionalInt(v, "delayMs");
    return s;
}

Json PadConfig::MacroStep::encode() const
{
    Json j = Json::object();
    j["action"] = action.encode();
    putOptional(j, "delayMs", delayMs);
    return j;
}

// ValueTarget

PadConfig::ValueTarget PadConfig::ValueTarget::decode(const Json& v)
{
    object(v);
    ValueTarget t;
    t.kind = decodeLenient<Kind>(requiredMember(v, "kind"));
    t.input = optionalString(v, "input");
    t.midi = optionalRecord<MidiCC>(v, "midi");
    return t;
}

Json PadConfig::ValueTarget::encode() const
{
    Json j = Json::object();
    j["kind"] = rawValue(kind);
    putOptional(j, "input", input);
    putRecord(j, "midi", midi);
    return j;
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

PadConfig::Control PadConfig::Control::decode(const Json& v)
{
    object(v);
    Control c(requiredString(v, "id"));
    c.kind = decodeLenient<ControlKind>(requiredMember(v, "kind"));
    c.title = requiredString(v, "title");
    c.icon = optionalRecord<Icon>(v, "icon");
    c.color = optionalString(v, "color");
    c.action = optionalRecord<Action>(v, "action");
    c.offAction = optionalRecord<Action>(v, "offAction");
    c.decrease = optionalRecord<Action>(v, "decrease");
    c.increase = optionalRecord<Action>(v, "increase");
    c.target = optionalRecord<ValueTarget>(v, "target");
    c.children = optionalList<Control>(v, "children", Control::decode);
    c.statusKey = optionalString(v, "statusKey");
    c.style = optionalString(v, "style");
    c.libraryRef = optionalString(v, "libraryRef");
    return c;
}

Json PadConfig::Control::encode() const
{
    Json j = Json::object();
    j["id"] = id;
    j["kind"] = rawValue(kind);
    j["title"] = title;
    putRecord(j, "icon", icon);
    putOptional(j, "color", color);
    putRecord(j, "action", action);
    putRecord(j, "offAction", offAction);
    putRecord(j, "decrease", decrease);
    putRecord(j, "increase", increase);
    putRecord(j, "target", target);
    if (children)
        j["children"] = encodeList(*children);
    putOptional(j, "statusKey", statusKey);
    putOptional(j, "style", style);
    putOptional(j, "libraryRef", libraryRef);
    return j;
}

// Placement and Layout

PadConfig::Placement PadConfig::Placement::decode(const Json& v)
{
    object(v);
    Placement p;
    p.controlId = requiredString(v, "controlId");
    p.x = requiredInt(v, "x");
    p.y = requiredInt(v, "y");
    p.w = optionalInt(v, "w");
    p.h = optionalInt(v, "h");
    return p;
}

Json PadConfig::Placement::encode() const
{
    Json j = Json::object();
    j["controlId"] = controlId;
    j["x"] = x;
    j["y"] = y;
    putOptional(j, "w", w);
    putOptional(j, "h", h);
    return j;
}

PadConfig::Layout PadConfig::Layout::decode(const Json& v)
{
    object(v);
    Layout l;
    l.device = decodeLenient<DeviceClass>(requiredMember(v, "device"));
    l.columns = requiredInt(v, "columns");
    l.rows = requiredInt(v, "rows");
    l.placements = requiredList<Placement>(v, "placements", Placement::decode);
    return l;
}

Json PadConfig::Layout::encode() const
{
    return Json{{"device", rawValue(device)},
                {"columns", columns},
                {"rows", rows},
                {"placements", encodeList(placements)}};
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

PadConfig::Page PadConfig::Page::decode(const Json& v)
{
    object(v);
    Page p(requiredString(v, "id"));
    p.name = requiredString(v, "name");
    p.controls = requiredList<Control>(v, "controls", Control::decode);
    p.layouts = requiredList<Layout>(v, "layouts", Layout::decode);
    return p;
}

Json PadConfig::Page::encode() const
{
    return Json{{"id", id}, {"name", name}, {"controls", encodeList(controls)}, {"layouts", encodeList(layouts)}};
}

// Profile

PadConfig::Profile::Profile() : id(newUuid()) {}
PadConfig::Profile::Profile(std::string id) : id(std::move(id)) {}

PadConfig::Profile PadConfig::Profile::decode(const Json& v)
{
    object(v);
    Profile p(requiredString(v, "id"));
    p.name = requiredString(v, "name");
    p.icon = optionalRecord<Icon>(v, "icon");
    p.color = optionalString(v, "color");
    p.apps = requiredStringList(v, "apps");
    p.pages = requiredList<Page>(v, "pages", Page::decode);
    return p;
}

Json PadConfig::Profile::encode() const
{
    Json j = Json::object();
    j["id"] = id;
    j["name"] = name;
    putRecord(j, "icon", icon);
    putOptional(j, "color", color);
    j["apps"] = apps;
    j["pages"] = encodeList(pages);
    return j;
}

// Document

PadConfig PadConfig::decode(const Json& v)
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
    c.profiles = requiredList<Profile>(v, "profiles", Profile::decode);
    return c;
}

Json PadConfig::encode() const
{
    Json j = Json::object();
    j["schemaVersion"] = schemaVersion;
    j["revision"] = revision;
    j["autoSwitch"] = autoSwitch;
    putOptional(j, "defaultProfileId", defaultProfileId);
    j["profiles"] = encodeList(profiles);
    return j;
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
