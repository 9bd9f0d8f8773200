/*
 * Keeps the user's tools and the hidden ids in memory and writes both as one JSON document after
 * each edit. The constructor loads the document once; an edit then changes the lists, emits
 * changed() and returns the result of save(). The signal comes before the write, so listeners see
 * the new state even when the defaults refuse it, and a failed write is not rolled back.
 */
#include "toolbox/ToolboxCustom.h"

#include "model/Json.h"
#include "model/Uuid.h"

#include <algorithm>

namespace corvane {

using namespace json;

namespace {

// Fresh ids for a control and everything inside it, so one tool dropped twice never repeats
// an id in a page.
void renewIds(PadConfig::Control& control)
{
    control.id = newUuid();
    if (control.children)
        for (auto& child : *control.children)
            renewIds(child);
}

} // namespace

ToolboxCustom::Tool ToolboxCustom::Tool::decode(const Json& v)
{
    object(v);
    Tool t;
    t.id = requiredString(v, "id");
    t.section = requiredString(v, "section");
    t.control = PadConfig::Control::decode(requiredMember(v, "control"));
    t.replaces = optionalString(v, "replaces");
    return t;
}

Json ToolboxCustom::Tool::encode() const
{
    Json j = Json::object();
    j["id"] = id;
    j["section"] = section;
    j["control"] = control.encode();
    putOptional(j, "replaces", replaces);
    return j;
}

ToolboxCustom::ToolboxCustom(UserDefaults& defaults, const WallClock& wallClock,
    std::function<void(const std::string&)> log, QObject* parent)
    : QObject(parent), defaults_(defaults), wallClock_(wallClock)
{
    load(log);
}

void ToolboxCustom::load(const std::function<void(const std::string&)>& log)
{
    auto stored = defaults_.value(kKey);
    // Nothing stored yet is no error: the store stays empty and nothing is logged.
    if (!stored)
        return;
    // A stored value that is not bytes is treated like broken JSON and falls through to the side
    // key below.
    if (auto* bytes = std::get_if<UserDefaults::Bytes>(&*stored)) {
        // The parser refuses nesting deeper than the limit before anything recursive runs.
        if (auto value = parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()))) {
            try {
                object(*value);
                auto tools = requiredList<Tool>(*value, "tools", &Tool::decode);
                auto hidden = requiredStringList(*value, "hidden");
                // Assigned once both lists have decoded, so an error in "hidden" cannot leave the
                // tools loaded without it.
                tools_ = std::move(tools);
                hidden_ = std::set<std::string>(hidden.begin(), hidden.end());
                return;
            } catch (const DecodeError&) {
            } catch (const Json::exception&) {
            }
        }
    }
    // Unreadable: keep it under a side key rather than let the next save overwrite it.
    auto sideKey = keepUnreadableAside(defaults_, kKey, wallClock_.now());
    if (log)
        log(sideKey ? "ツールボックスの自作ツールの記録が読めないので「" + *sideKey + "」に残しました"
                    : std::string("ツールボックスの自作ツールの記録が読めず、別の名前でも残せませんでした"));
}

std::vector<ToolboxCustom::Tool> ToolboxCustom::toolsInSection(const std::string& section) const
{
    std::vector<Tool> out;
    for (const auto& t : tools_)
        if (t.section == section && !t.replaces)
            out.push_back(t);
    return out;
}

std::optional<ToolboxCustom::Tool> ToolboxCustom::replacement(const std::string& builtInId,
    const std::string& section) const
{
    // A tool that replaces nothing cannot match, since an empty optional is unequal to any string,
    // even an empty one.
    for (const auto& t : tools_)
        if (t.section == section && t.replaces == builtInId)
            return t;
    return std::nullopt;
}

bool ToolboxCustom::isCustomised(const std::string& section, const std::vector<std::string>& ids) const
{
    if (std::any_of(tools_.begin(), tools_.end(), [&](const Tool& t) { return t.section == section; }))
        return true;
    return std::any_of(ids.begin(), ids.end(), [&](const std::string& id) { return hidden_.count(id) > 0; });
}

bool ToolboxCustom::upsert(const PadConfig::Control& control, const std::string& section,
    const std::optional<std::string>& replaces, const std::optional<std::string>& id)
{
    auto byId = id ? std::find_if(tools_.begin(), tools_.end(), [&](const Tool& t) { return t.id == *id; })
                   : tools_.end();
    if (byId != tools_.end()) {
        if (byId->section != section)
            byId->replaces.reset();
        byId->control = control;
        byId->section = section;
    } else if (auto byReplaces = replaces
                   ? std::find_if(tools_.begin(), tools_.end(),
                         [&](const Tool& t) { return t.section == section && t.replaces == replaces; })
                   : tools_.end();
               byReplaces != tools_.end()) {
        byReplaces->control = control;
    } else {
        tools_.push_back(Tool{newUuid(), section, control, replaces});
    }
    emit changed();
    return save();
}

bool ToolboxCustom::removeSection(const std::string& section)
{
    std::erase_if(tools_, [&](const Tool& t) { return t.section == section; });
    emit changed();
    return save();
}

bool ToolboxCustom::removeTool(const std::string& id)
{
    // An unknown id removes nothing, yet the signal and the write still happen.
    std::erase_if(tools_, [&](const Tool& t) { return t.id == id; });
    emit changed();
    return save();
}

bool ToolboxCustom::hide(const std::string& id)
{
    hidden_.insert(id);
    emit changed();
    return save();
}

bool ToolboxCustom::unhide(const std::vector<std::string>& ids)
{
    for (const auto& id : ids)
        hidden_.erase(id);
    emit changed();
    return save();
}

bool ToolboxCustom::append(Tool tool)
{
    tools_.push_back(std::move(tool));
    emit changed();
    return save();
}

std::string ToolboxCustom::encodeDocument(const std::vector<Tool>& tools, const std::set<std::string>& hidden)
{
    Json doc = Json::object();
    // Set up front so that an empty list is written as [] and load() finds both required members.
    doc["tools"] = Json::array();
    for (const auto& t : tools)
        doc["tools"].push_back(t.encode());
    doc["hidden"] = Json::array();
    for (const auto& h : hidden) // a std::set iterates in ascending order
        doc["hidden"].push_back(h);
    return dumpCompact(doc);
}

bool ToolboxCustom::save()
{
    const std::string text = encodeDocument(tools_, hidden_);
    return defaults_.set(kKey, UserDefaults::Bytes(text.begin(), text.end()));
}

std::optional<PadConfig::Control> ToolboxCustom::controlForRef(const std::string& ref) const
{
    const std::string_view prefix = kPrefix;
    // compare cuts ref to the prefix's length, so a ref shorter than the prefix just differs.
    if (ref.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    const std::string id = ref.substr(prefix.size());
    if (id.empty())
        return std::nullopt;
    for (const auto& t : tools_)
        if (t.id == id) {
            // The ids are renewed on a copy; the stored tool keeps its own.
            PadConfig::Control control = t.control;
            renewIds(control);
            return control;
        }
    return std::nullopt;
}

} // namespace corvane
