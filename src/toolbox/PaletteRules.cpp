/*
 * Decides which rows the toolbox shows and how the user's changes to them are stored. groups
 * merges the catalogue and the shortcut libraries with the user's ToolboxCustom, and filter then
 * narrows the result by search text. The shown rows are indexes into those groups, so they hold
 * only as long as the group list is unchanged. The remaining functions reset, delete, open and
 * save tools by writing to ToolboxCustom, so the groups must be built again before a change
 * appears.
 */
#include "toolbox/PaletteRules.h"

#include "model/ShortcutCatalog.h"
#include "model/Uuid.h"
#include "toolbox/Palette.h"

#include <algorithm>

namespace corvane::PaletteRules {

// These are titles, not section keys: the basics section is titled "PC の基本" while its key is still
// "Mac の基本".
std::vector<std::string> initiallyOpen()
{
    return {"ツールボックス", "PC の基本", kMyToolsSection};
}

// Keeps the built-in order, drops hidden rows, swaps in replacements where the originals stood,
// and puts the section's own tools at the end.
std::vector<ToolEntry> mergedEntries(const std::vector<ToolEntry>& entries, const std::string& sectionKey,
    const ToolboxCustom& custom)
{
    std::vector<ToolEntry> out;
    out.reserve(entries.size());
    for (const auto& entry : entries) {
        // Hiding is tested before replacement, so a hidden row stays away even if a replacement
        // exists. An entry without a built-in id is dropped as well.
        if (!entry.builtInId || custom.hidden().count(*entry.builtInId))
            continue;
        if (auto tool = custom.replacement(*entry.builtInId, sectionKey)) {
            ToolEntry standIn = customToolEntry(*tool);
            standIn.builtInId = entry.builtInId;
            out.push_back(std::move(standIn));
        } else {
            out.push_back(entry);
        }
    }
    for (const auto& tool : custom.toolsInSection(sectionKey))
        out.push_back(customToolEntry(tool));
    return out;
}

// The order is fixed: the user's tools, the catalogue sections, the installed applications, then
// one group for each shortcut library.
std::vector<PaletteGroup> groups(const std::vector<std::string>& scenes, const ToolboxCustom& custom,
    const ShortcutCatalog& catalog, const std::vector<Palette::AppEntry>& apps)
{
    std::vector<PaletteGroup> out;

    PaletteGroup mine;
    mine.kind = PaletteGroup::Kind::myTools;
    mine.title = kMyToolsSection;
    mine.symbol = "star.fill";
    mine.sectionKey = kMyToolsSection;
    for (const auto& tool : custom.toolsInSection(kMyToolsSection))
        mine.entries.push_back(customToolEntry(tool));
    // Added even when it has no entries; filter is what leaves it out then.
    out.push_back(std::move(mine));

    for (const auto& section : Palette::sections(scenes)) {
        PaletteGroup g;
        g.kind = PaletteGroup::Kind::section;
        g.title = section.title;
        g.symbol = sectionSymbol(section.key);
        g.sectionKey = section.key;
        std::vector<ToolEntry> entries;
        for (const auto& item : section.items) {
            // Taken before hiding and replacing, so headerIds also names the rows no longer shown.
            // resetGroup needs them to bring those rows back.
            g.headerIds.push_back(item.id);
            entries.push_back(catalogueEntry(item));
        }
        g.entries = mergedEntries(entries, section.key, custom);
        // True only when there were rows and none is left, which tells an emptied section from one
        // that never had any.
        g.allHidden = g.entries.empty() && !g.headerIds.empty();
        out.push_back(std::move(g));
    }

    // Has no section key, so isCustomised and resetGroup both answer false for it.
    PaletteGroup installed;
    installed.kind = PaletteGroup::Kind::apps;
    installed.title = kAppsTitle;
    installed.symbol = "square.grid.2x2";
    installed.apps = apps;
    out.push_back(std::move(installed));

    for (const auto& library : catalog.libraries()) {
        PaletteGroup g;
        g.kind = PaletteGroup::Kind::library;
        g.title = kLibraryTitlePrefix + library.app.name.ja;
        g.symbol = "keyboard";
        g.sectionKey = librarySectionKey(library);
        // Stores an address, not a copy, so the library must outlive the group.
        g.library = &library;
        // Only the first bundle id is used; without one the group's bundleId stays unset.
        if (library.app.bundleIds && !library.app.bundleIds->empty())
            g.bundleId = library.app.bundleIds->front();
        std::vector<ToolEntry> entries;
        for (const auto& item : library.sortedShortcuts()) {
            entries.push_back(libraryToolEntry(library, item));
            g.headerIds.push_back(entries.back().id);
        }
        g.entries = mergedEntries(entries, *g.sectionKey, custom);
        g.allHidden = g.entries.empty() && !g.headerIds.empty();
        out.push_back(std::move(g));
    }
    return out;
}

namespace {

// The Unicode space category covers the full-width space U+3000, common in Japanese typing. Line
// breaks do not count as blank.
bool isBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// Finds the search text anywhere in the UTF-8 text, ignoring case. The search is not trimmed, so a
// leading space has to match too.
bool holds(const std::string& text, const QString& search)
{
    return QString::fromStdString(text).contains(search, Qt::CaseInsensitive);
}

} // namespace

// A text of blanks alone counts as no search, so it leaves all rows visible.
bool isSearching(const QString& search)
{
    for (QChar c : search)
        if (!isBlank(c))
            return true;
    return false;
}

namespace {

// Whether every row of the group passes: no search, or the search names the group itself.
bool passesWhole(const PaletteGroup& group, const QString& search)
{
    // Titles of the user's tools and of the applications group are not compared, so typing one of
    // those filters the rows as usual.
    return !isSearching(search) || (group.kind == PaletteGroup::Kind::section && holds(group.title, search))
        || (group.kind == PaletteGroup::Kind::library && group.library && holds(group.library->app.name.ja, search));
}

} // namespace

// Returns positions in the group, not copies of rows. A search for "obs" matches the title "OBS"
// and so keeps that section whole, while other groups are tested row by row.
std::vector<std::size_t> shownRows(const PaletteGroup& group, const QString& search)
{
    std::vector<std::size_t> rows;
    const std::size_t count = group.rowCount();
    const bool all = passesWhole(group, search);
    rows.reserve(all ? count : 0);
    for (std::size_t i = 0; i < count; ++i) {
        bool passes = all;
        // Application rows live in apps and the others in entries, so the index must be used with
        // the list that fits the kind.
        if (!passes && group.kind == PaletteGroup::Kind::apps) {
            passes = holds(group.apps[i].name, search);
        } else if (!passes) {
            const ToolEntry& e = group.entries[i];
            // Key texts are searched in the shortcut catalogues only, custom tools filed there too.
            passes = holds(e.title, search)
                || (group.kind == PaletteGroup::Kind::library && e.subtitle && holds(*e.subtitle, search));
        }
        if (passes)
            rows.push_back(i);
    }
    return rows;
}

std::vector<ShownGroup> filter(const std::vector<PaletteGroup>& groups, const QString& search)
{
    std::vector<ShownGroup> out;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        auto rows = shownRows(groups[g], search);
        // A group with no matching rows disappears, except one whose rows are all hidden: it stays
        // when there is no search or when its own title matches, so its heading can still be
        // reached.
        if (!rows.empty() || (groups[g].allHidden && passesWhole(groups[g], search)))
            out.push_back(ShownGroup{g, std::move(rows)});
    }
    return out;
}

bool isCustomised(const PaletteGroup& group, const ToolboxCustom& custom)
{
    return group.sectionKey && custom.isCustomised(*group.sectionKey, group.headerIds);
}

// Removes the section's custom tools and shows its hidden built-ins again. The result is true only
// if each step that ran succeeded.
bool resetGroup(const PaletteGroup& group, ToolboxCustom& custom)
{
    if (!group.sectionKey)
        return false;
    bool saved = custom.removeSection(*group.sectionKey);
    // unhide stands before saved in the expression so that it runs even after a failed removal;
    // the other way round, && would skip it.
    if (!custom.hidden().empty())
        saved = custom.unhide(group.headerIds) && saved;
    return saved;
}

// The tool id is tested first because a replacement carries a built-in id as well: there the
// user's tool is removed, while a plain built-in is hidden.
bool deleteEntry(const ToolEntry& entry, ToolboxCustom& custom)
{
    if (entry.toolId)
        return custom.removeTool(*entry.toolId);
    if (entry.builtInId)
        return custom.hide(*entry.builtInId);
    return false;
}

// Tries the id in the catalogue, then the shortcut libraries, then the user's tools. If none knows
// it, the editor starts from a default control bearing the row's title.
PadConfig::Control initialControl(const ToolEntry& entry, const std::vector<std::string>& scenes,
    const ShortcutCatalog& catalog, const ToolboxCustom& custom)
{
    if (auto item = Palette::item(entry.id, scenes)) {
        PadConfig::Control control = item->make();
        // A DAW fader is titled by its strip number, which names no tool: as the tool's name it
        // would leave a row reading "1". The tool starts with the row's name instead.
        const bool onlyDigits = !control.title.empty() &&
            std::all_of(control.title.begin(), control.title.end(), [](char c) { return c >= '0' && c <= '9'; });
        // The "1" of the DAW fader becomes "DAW のフェーダー", while the master keeps "マスター". An empty
        // title is left alone; without the explicit test, all_of would count it as all digits.
        if (onlyDigits)
            control.title = entry.title;
        return control;
    }
    if (auto control = catalog.controlForRef(entry.id))
        return *control;
    if (auto control = custom.controlForRef(entry.id))
        return *control;
    PadConfig::Control plain;
    plain.title = entry.title;
    return plain;
}

// Choosing another section in the editor turns this false, because the result is then a separate
// tool and the built-in stays as it was.
bool replacesBuiltIn(const ToolEditTarget& target, const std::string& section)
{
    return target.entry.builtInId && !target.entry.toolId && section == target.section;
}

std::string sheetNote(const ToolEditTarget& target, const std::string& section)
{
    return replacesBuiltIn(target, section) ? kReplaceNote : kNewToolNote;
}

// Takes one of three routes: update the user's tool, replace a built-in in its own section, or add
// a new tool.
bool saveTool(const ToolEditTarget& target, const PadConfig::Control& control, const std::string& section,
    ToolboxCustom& custom)
{
    // An existing tool is found by its id whatever the section, so moving it to another one does
    // not create a second tool.
    if (target.entry.toolId)
        return custom.upsert(control, section, std::nullopt, target.entry.toolId);
    // With tool ids already handled above, this is the same condition as replacesBuiltIn. The two
    // must change together, or the sheet's note would no longer describe what saving does.
    if (target.entry.builtInId && section == target.section)
        return custom.upsert(control, section, target.entry.builtInId, std::nullopt);
    // The new tool gets an id of its own and no link to a built-in.
    return custom.append(ToolboxCustom::Tool{newUuid(), section, control, std::nullopt});
}

bool deleteTool(const ToolEditTarget& target, ToolboxCustom& custom)
{
    return deleteEntry(target.entry, custom);
}

} // namespace corvane::PaletteRules
