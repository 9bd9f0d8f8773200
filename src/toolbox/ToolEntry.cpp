/*
 * Builds the sidebar's rows from catalogue items, custom tools and library shortcuts, and lists
 * the sections a tool can be filed under. The id prefixes matter: a custom row's id is "custom:"
 * plus the tool id, the form ToolboxCustom::controlForRef resolves, and a shortcut's id starts
 * with its library's section key. Custom and shortcut rows both take their key text from
 * actionSummary.
 */
#include "toolbox/ToolEntry.h"

#include "model/KeyDef.h"
#include "model/LocalizedOrder.h"
#include "model/ShortcutCatalog.h"
#include "platform/Applications.h"
#include "toolbox/Palette.h"

#include <algorithm>
#include <set>

namespace corvane {

namespace Palette {

std::vector<AppEntry> installedApps(const std::vector<ApplicationInfo>& installed)
{
    std::vector<AppEntry> apps;
    std::set<std::string> names;
    for (const auto& app : installed) {
        // insert reports false for a name already seen, so the first entry listed wins and the
        // input's order must be kept until here.
        if (!names.insert(app.name).second)
            continue;
        apps.push_back(AppEntry{QUrl::fromLocalFile(QString::fromStdString(app.path)), app.name, app.id, app.icon});
    }
    const LocalizedOrder order;
    // Names are distinct by now, so stability matters just for names the locale's order treats as
    // equal: they keep their input order.
    std::stable_sort(apps.begin(), apps.end(), [&](const AppEntry& a, const AppEntry& b) { return order(a.name, b.name); });
    return apps;
}

std::vector<AppEntry> installedApps(const Applications& applications)
{
    return installedApps(applications.installed());
}

} // namespace Palette

ToolEntry catalogueEntry(const PaletteItem& item)
{
    ToolEntry e;
    e.id = item.id;
    e.title = item.title;
    e.symbol = item.symbol;
    e.help = item.help;
    e.builtInId = item.id;
    return e;
}

ToolEntry customToolEntry(const ToolboxCustom::Tool& tool)
{
    ToolEntry e;
    e.id = ToolboxCustom::kPrefix + tool.id;
    e.title = tool.control.title.empty() ? kUnnamedTool : tool.control.title;
    const auto& icon = tool.control.icon;
    // An icon of another kind has no symbol name to give, so such a tool shows the star, like one
    // without an icon.
    e.symbol = icon && icon->kind == PadConfig::Icon::Kind::symbol ? icon->value : "star";
    if (tool.control.action) {
        // An action without keys gives an empty summary, which leaves the subtitle absent.
        std::string summary = actionSummary(*tool.control.action);
        if (!summary.empty())
            e.subtitle = std::move(summary);
    }
    e.toolId = tool.id;
    return e;
}

ToolEntry libraryToolEntry(const ShortcutLibrary& library, const ShortcutLibrary::Item& item)
{
    ToolEntry e;
    e.id = librarySectionKey(library) + "/" + item.id;
    e.title = item.title.ja;
    e.symbol = item.icon ? *item.icon : "command";
    const auto action = item.action();
    // Unlike in a custom tool's row, an action without keys leaves an empty subtitle here, not an
    // absent one.
    e.subtitle = action ? actionSummary(*action) : kUnresolvedKeys;
    std::string help;
    for (const auto& part : {std::optional<std::string>(item.title.en), item.note, library.sourceURL(item)}) {
        // Skipping comes before the line break is added, so a missing note leaves no blank line in
        // the tooltip.
        if (!part || part->empty())
            continue;
        if (!help.empty())
            help += '\n';
        help += *part;
    }
    e.help = help; // empty, not absent: no tooltip at all rather than the title again
    e.builtInId = e.id;
    return e;
}

std::string actionSummary(const PadConfig::Action& action)
{
    if (action.keys)
        return KeyDef::label(action.keys->keyCode, action.keys->modifiers);
    std::string out;
    // The search goes one level deep: a nested macro without keys of its own is passed over, and
    // its inner steps are not looked at.
    if (action.steps)
        for (const auto& step : *action.steps) {
            if (!step.action.keys)
                continue;
            if (!out.empty())
                out += ' ';
            out += KeyDef::label(step.action.keys->keyCode, step.action.keys->modifiers);
        }
    return out;
}

std::string sectionSymbol(const std::string& key)
{
    // These must equal the catalogue's section keys exactly; a key that differs falls through to
    // the grid symbol.
    static const std::vector<std::pair<std::string, std::string>> symbols = {
        {"ツールボックス", "shippingbox"},
        {"Mac の基本", "laptopcomputer"},
        {"フェーダー・ノブ・ダイヤル", "slider.vertical.3"},
        {"OBS", "record.circle"},
        {"MIDI（DAW で MIDI Learn して使う）", "pianokeys"},
        {"DAW（Mackie Control）", "slider.horizontal.3"},
    };
    for (const auto& [t, symbol] : symbols)
        if (t == key)
            return symbol;
    return "square.grid.2x2";
}

std::string librarySectionKey(const ShortcutLibrary& library)
{
    return kLibraryPrefix + library.app.id;
}

std::vector<std::pair<std::string, std::string>> toolDestinations(const ShortcutCatalog& catalog)
{
    std::vector<std::pair<std::string, std::string>> out{{kMyToolsSection, kMyToolsSection}};
    for (const auto& section : Palette::sections({}))
        out.emplace_back(section.key, section.title);
    for (const auto& library : catalog.libraries())
        out.emplace_back(librarySectionKey(library), "ショートカット：" + library.app.name.ja);
    return out;
}

} // namespace corvane
