#include "model/ShortcutLibrary.h"

#include "model/AtomicFile.h"
#include "model/KeyDef.h"

#include <QString>

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <utility>

namespace corvane {

namespace {

std::string lowered(const std::string& text)
{
    return QString::fromStdString(text).toLower().toStdString();
}

std::string readString(const Json& v)
{
    return json::toString(v);
}

// Key names that catalogues may use besides the key table's own names.
const std::map<std::string, std::uint16_t>& keyAliases()
{
    static const std::map<std::string, std::uint16_t> table = {
        {"space", 49},   {"return", 36},        {"enter", 36},   {"tab", 48},      {"escape", 53},
        {"esc", 53},     {"delete", 51},        {"backspace", 51}, {"forwarddelete", 117},
        {"left", 123},   {"right", 124},        {"down", 125},   {"up", 126},      {"home", 115},
        {"end", 119},    {"pageup", 116},       {"pagedown", 121}, {"command", 55}, {"shift", 56},
        {"option", 58},  {"control", 59},
    };
    return table;
}

std::optional<PadModifier> modifierForName(const std::string& name)
{
    static const std::map<std::string, PadModifier> table = {
        {"control", PadModifier::control}, {"ctrl", PadModifier::control}, {"\u2303", PadModifier::control},
        {"option", PadModifier::option},   {"opt", PadModifier::option},   {"alt", PadModifier::option},
        {"\u2325", PadModifier::option},   {"shift", PadModifier::shift},  {"\u21E7", PadModifier::shift},
        {"command", PadModifier::command}, {"cmd", PadModifier::command},  {"\u2318", PadModifier::command},
    };
    auto it = table.find(lowered(name));
    if (it == table.end())
        return std::nullopt;
    return it->second;
}

} // namespace

ShortcutLibrary::Text ShortcutLibrary::Text::decode(const Json& v)
{
    if (v.is_string()) {
        auto text = v.get<std::string>();
        return Text{text, text};
    }
    const Json& obj = json::object(v);
    auto ja = json::optionalString(obj, "ja");
    auto en = json::optionalString(obj, "en");
    if (!ja && !en)
        throw json::DecodeError("ja: 名前が無い");
    return Text{ja ? *ja : *en, en ? *en : *ja};
}

ShortcutLibrary::AppInfo ShortcutLibrary::AppInfo::decode(const Json& v)
{
    const Json& obj = json::object(v);
    AppInfo app;
    app.id = json::requiredString(obj, "id");
    app.name = Text::decode(json::requiredMember(obj, "name"));
    app.bundleIds = json::optionalList<std::string>(obj, "bundleIds", readString);
    app.category = json::optionalString(obj, "category");
    app.versionNote = json::optionalString(obj, "versionNote");
    return app;
}

ShortcutLibrary::Source ShortcutLibrary::Source::decode(const Json& v)
{
    const Json& obj = json::object(v);
    return Source{json::requiredString(obj, "id"), json::requiredString(obj, "title"),
                  json::requiredString(obj, "url")};
}

ShortcutLibrary::Key ShortcutLibrary::Key::decode(const Json& v)
{
    const Json& obj = json::object(v);
    Key key;
    key.key = json::requiredString(obj, "key");
    key.modifiers = json::optionalList<std::string>(obj, "modifiers", readString);
    return key;
}

std::optional<PadConfig::KeyStroke> ShortcutLibrary::Key::resolved() const
{
    auto code = keyCodeForName(key);
    if (!code)
        return std::nullopt;
    std::set<PadModifier> found;
    if (modifiers) {
        for (const auto& name : *modifiers) {
            auto m = modifierForName(name);
            if (!m)
                return std::nullopt;
            found.insert(*m);
        }
    }
    PadConfig::KeyStroke stroke;
    stroke.keyCode = *code;
    for (auto m : allCases<PadModifier>())
        if (found.count(m))
            stroke.modifiers.push_back(m);
    return stroke;
}

ShortcutLibrary::Item ShortcutLibrary::Item::decode(const Json& v)
{
    const Json& obj = json::object(v);
    Item item;
    item.id = json::requiredString(obj, "id");
    item.title = Text::decode(json::requiredMember(obj, "title"));
    if (const Json* group = json::member(obj, "group"))
        item.group = Text::decode(*group);
    item.keys = json::requiredList<Key>(obj, "keys", Key::decode);
    item.rank = json::optionalInt(obj, "rank");
    item.preset = json::optionalBool(obj, "preset");
    item.icon = json::optionalString(obj, "icon");
    item.sourceId = json::optionalString(obj, "sourceId");
    item.verified = json::optionalBool(obj, "verified");
    item.note = json::optionalString(obj, "note");
    return item;
}

std::optional<PadConfig::Action> ShortcutLibrary::Item::action() const
{
    if (keys.empty())
        return std::nullopt;
    std::vector<PadConfig::KeyStroke> strokes;
    for (const auto& key : keys) {
        auto stroke = key.resolved();
        if (!stroke)
            return std::nullopt;
        strokes.push_back(std::move(*stroke));
    }
    PadConfig::Action action;
    if (strokes.size() == 1) {
        action.kind = PadConfig::ActionKind::shortcut;
        action.keys = std::move(strokes.front());
        return action;
    }
    action.kind = PadConfig::ActionKind::macro;
    action.steps.emplace();
    for (auto& stroke : strokes) {
        PadConfig::MacroStep step;
        step.action.kind = PadConfig::ActionKind::shortcut;
        step.action.keys = std::move(stroke);
        step.delayMs = 30; // lets the application see each chord of a sequence apart
        action.steps->push_back(std::move(step));
    }
    return action;
}

std::optional<PadConfig::Control> ShortcutLibrary::Item::makeControl(const std::string& color) const
{
    auto act = action();
    if (!act)
        return std::nullopt;
    PadConfig::Control control; // fresh id
    control.kind = PadConfig::ControlKind::button;
    control.title = title.ja;
    control.icon = PadConfig::Icon{PadConfig::Icon::Kind::symbol, icon.value_or("command"), std::nullopt};
    control.color = color;
    control.action = std::move(act);
    control.libraryRef = id;
    return control;
}

ShortcutLibrary ShortcutLibrary::decode(const Json& v)
{
    const Json& obj = json::object(v);
    ShortcutLibrary lib;
    lib.schemaVersion = json::requiredInt(obj, "schemaVersion");
    lib.app = AppInfo::decode(json::requiredMember(obj, "app"));
    try {
        lib.sources = json::optionalList<Source>(obj, "sources", Source::decode);
    } catch (const json::DecodeError&) {
        lib.sources.reset(); // a bad list of sources does not cost the catalogue
    } catch (const Json::exception&) {
        lib.sources.reset();
    }
    auto lossy = json::requiredList<Lossy<Item>>(obj, "shortcuts", Lossy<Item>::decode);
    for (auto& element : lossy)
        if (element.value)
            lib.shortcuts.push_back(std::move(*element.value));
    return lib;
}

std::vector<ShortcutLibrary> ShortcutLibrary::loadAll(const std::vector<std::string>& paths)
{
    std::vector<ShortcutLibrary> out;
    for (const auto& path : paths) {
        auto text = readWholeFile(path);
        if (!text)
            continue;
        // Other JSON resources (starter configurations) fail here and are skipped the same way.
        if (auto lib = json::decodeText<ShortcutLibrary>(*text))
            out.push_back(std::move(*lib));
    }
    return out;
}

std::vector<ShortcutLibrary> ShortcutLibrary::uniqueByApp(std::vector<ShortcutLibrary> libraries)
{
    std::vector<ShortcutLibrary> out;
    std::set<std::string> seen;
    for (auto& lib : libraries)
        if (seen.insert(lib.app.id).second)
            out.push_back(std::move(lib));
    return out;
}

std::vector<ShortcutLibrary::Item> ShortcutLibrary::sortedShortcuts() const
{
    std::vector<Item> out = shortcuts;
    static constexpr auto kUnranked = std::numeric_limits<std::int64_t>::max();
    std::stable_sort(out.begin(), out.end(), [](const Item& a, const Item& b) {
        return a.rank.value_or(kUnranked) < b.rank.value_or(kUnranked);
    });
    return out;
}

std::vector<std::string> ShortcutLibrary::groups() const
{
    std::vector<std::string> out;
    for (const auto& item : shortcuts)
        if (item.group && std::find(out.begin(), out.end(), item.group->ja) == out.end())
            out.push_back(item.group->ja);
    return out;
}

std::vector<ShortcutLibrary::Item> ShortcutLibrary::presets(std::size_t limit) const
{
    std::vector<Item> ordered = sortedShortcuts();
    std::vector<Item> marked;
    for (const auto& item : ordered)
        if (item.preset.value_or(false))
            marked.push_back(item);
    std::vector<Item>& chosen = marked.empty() ? ordered : marked;
    if (chosen.size() > limit)
        chosen.resize(limit);
    return chosen;
}

std::optional<std::string> ShortcutLibrary::sourceURL(const Item& item) const
{
    if (!item.sourceId || !sources)
        return std::nullopt;
    for (const auto& source : *sources)
        if (source.id == *item.sourceId)
            return source.url;
    return std::nullopt;
}

std::optional<std::uint16_t> ShortcutLibrary::keyCodeForName(const std::string& name)
{
    const auto& table = KeyDef::all();
    for (const auto& row : table)
        if (row.name == name)
            return row.code;
    const std::string lower = lowered(name);
    auto alias = keyAliases().find(lower);
    if (alias != keyAliases().end())
        return alias->second;
    for (const auto& row : table)
        if (lowered(row.name) == lower)
            return row.code;
    return std::nullopt;
}

} // namespace corvane
