#pragma once
// The rows of the toolbox sidebar, whatever their origin (a catalogue item, a custom tool, a
// catalogue shortcut), the installed applications it lists, and the places a tool can be filed.

#include "model/PadConfig.h"
#include "model/ShortcutLibrary.h"
#include "toolbox/ToolboxCustom.h"

#include <QUrl>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

class Applications;
class ShortcutCatalog;
struct ApplicationInfo;
struct PaletteItem;

// One toolbox row.
struct ToolEntry {
    std::string id; // the toolbox item id a drag carries
    std::string title;
    std::string symbol;
    std::optional<std::string> subtitle; // short key text at the row's right
    std::optional<std::string> help;     // the tooltip; the title serves when absent
    std::optional<std::string> builtInId; // the built-in item or shortcut this row shows or stands in for
    std::optional<std::string> toolId;    // the custom tool this row shows

    bool operator==(const ToolEntry&) const = default;
};

// A row and its group's section key, handed to the tool editor.
struct ToolEditTarget {
    ToolEntry entry;
    std::string section;

    bool operator==(const ToolEditTarget&) const = default;
};

namespace Palette {

// One installed application as the sidebar lists it.
struct AppEntry {
    QUrl url;         // the desktop file
    std::string name; // its localized Name, as written
    std::string id;   // the desktop-entry id
    std::string icon; // the Icon value, resolved by the view once

    // Entries are the same application when file and name are.
    bool operator==(const AppEntry& other) const { return url == other.url && name == other.name; }
};

// The applications a menu would show, the first of each name winning (the user's folder comes
// first), sorted by name as the file manager sorts.
std::vector<AppEntry> installedApps(const Applications& applications);
std::vector<AppEntry> installedApps(const std::vector<ApplicationInfo>& installed);

} // namespace Palette

inline const std::string kMyToolsSection = "マイツール";
inline const std::string kLibraryPrefix = "lib:";
inline const std::string kUnnamedTool = "（名前なし）";
inline const std::string kUnresolvedKeys = "？";

// The row of a catalogue item.
ToolEntry catalogueEntry(const PaletteItem& item);
// The row of a custom tool (no builtInId: the sidebar sets it for a stand-in).
ToolEntry customToolEntry(const ToolboxCustom::Tool& tool);
// The row of a catalogue shortcut.
ToolEntry libraryToolEntry(const ShortcutLibrary& library, const ShortcutLibrary::Item& item);

// The keys an action presses, as a short label: its own keys, else those of its macro steps
// joined by blanks; empty for an action without keys.
std::string actionSummary(const PadConfig::Action& action);

// The symbol of a catalogue section's header, by its key; "square.grid.2x2" for any other.
std::string sectionSymbol(const std::string& key);

// Where a tool can be filed, as (section key, title): "マイツール", the six catalogue sections,
// then one per shortcut catalogue. OBS scenes play no part.
std::vector<std::pair<std::string, std::string>> toolDestinations(const ShortcutCatalog& catalog);

// The section key of a shortcut catalogue.
std::string librarySectionKey(const ShortcutLibrary& library);

} // namespace corvane
