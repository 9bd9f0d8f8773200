#pragma once
// The toolbox sidebar's rules, without widgets: its groups in order with the user's changes
// merged in, the search filter, the header's reset, a row's delete, the control a row opens the
// tool editor with, and the tool editor's save and delete.

#include "toolbox/ToolEntry.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class ShortcutCatalog;

struct PaletteGroup {
    enum class Kind { myTools, section, apps, library };

    Kind kind = Kind::section;
    std::string title;  // also the key of its open state
    std::string symbol; // the header's symbol
    std::optional<std::string> sectionKey; // none for the applications
    std::vector<std::string> headerIds;    // ids whose hiding counts as a change of the group
    std::vector<ToolEntry> entries;        // tool rows, the user's changes merged in
    std::vector<Palette::AppEntry> apps;   // the applications group's rows
    const ShortcutLibrary* library = nullptr; // a shortcut catalogue's
    std::optional<std::string> bundleId;      // its first application's desktop-entry id
    // Every built-in row is hidden: the header stays, so its reset can bring them back.
    bool allHidden = false;

    std::size_t rowCount() const { return kind == Kind::apps ? apps.size() : entries.size(); }
};

namespace PaletteRules {

inline const std::string kAppsTitle = "アプリを開く（ファイルマネージャーやアプリ一覧からもドラッグできます）";
inline const std::string kLibraryTitlePrefix = "ショートカット：";
inline const std::string kResetCommand = "この分類を初期状態に戻す";
// The notice and activity line when the user's tools could not be written.
inline const std::string kToolsNotStored = "道具箱の変更を保存できませんでした";
// The open groups at start.
std::vector<std::string> initiallyOpen();

// A group's entries with the user's changes: hidden rows dropped, replaced rows swapped for the
// custom tool in place, then the section's own tools.
std::vector<ToolEntry> mergedEntries(const std::vector<ToolEntry>& entries, const std::string& sectionKey,
    const ToolboxCustom& custom);

// Every group in order, before the search (empty groups included). `catalog` must outlive them.
std::vector<PaletteGroup> groups(const std::vector<std::string>& scenes, const ToolboxCustom& custom,
    const ShortcutCatalog& catalog, const std::vector<Palette::AppEntry>& apps);

// Whether the text has more than blanks (Unicode space separators and tabs) at its ends.
bool isSearching(const QString& search);

// The rows of a group that pass the search (all of them when not searching).
std::vector<std::size_t> shownRows(const PaletteGroup& group, const QString& search);

// A group and its rows that pass the search; groups left empty are not listed, except one whose
// rows are all hidden while the search does not leave it out as a whole.
struct ShownGroup {
    std::size_t group = 0;
    std::vector<std::size_t> rows;
};
std::vector<ShownGroup> filter(const std::vector<PaletteGroup>& groups, const QString& search);

// Whether the group's header shows the "changed" badge and offers the reset.
bool isCustomised(const PaletteGroup& group, const ToolboxCustom& custom);
// The header's reset: the section's tools removed, its header ids shown again. Returns whether
// the store was written.
bool resetGroup(const PaletteGroup& group, ToolboxCustom& custom);
// "削除" on a row: a custom tool is removed (a stand-in brings its built-in row back), a
// built-in row is hidden; false when the store was not written or there is nothing to do.
bool deleteEntry(const ToolEntry& entry, ToolboxCustom& custom);

// The control the tool editor starts from: the catalogue item's, the shortcut's, the custom
// tool's (fresh ids in each case), else a plain button with the row's title. A catalogue control
// titled by a bare number (a DAW strip) takes the row's title.
PadConfig::Control initialControl(const ToolEntry& entry, const std::vector<std::string>& scenes,
    const ShortcutCatalog& catalog, const ToolboxCustom& custom);

// The tool editor's note under "入れる先".
inline const std::string kReplaceNote =
    "この分類のまま保存すると、元の道具と置き換わります（分類を右クリックして「初期状態に戻す」で戻せます）";
inline const std::string kNewToolNote = "選んだ分類に入ります";
bool replacesBuiltIn(const ToolEditTarget& target, const std::string& section);
std::string sheetNote(const ToolEditTarget& target, const std::string& section);

// The tool editor's "保存" and "削除". Return whether the store was written.
bool saveTool(const ToolEditTarget& target, const PadConfig::Control& control, const std::string& section,
    ToolboxCustom& custom);
bool deleteTool(const ToolEditTarget& target, ToolboxCustom& custom);

} // namespace PaletteRules

} // namespace corvane
