/*
 * Tests the rules behind the palette sidebar: building the groups, merging the user's own tools
 * into them, searching, deleting, resetting and saving from the edit sheet. Groups are computed
 * from the scenes, the ToolboxCustom store, the shortcut catalogue and the applications, and they
 * are not live, so a test rebuilds them after each change to see its effect. A custom tool carries
 * a section and optionally the id of a built-in row it replaces; that pair, together with the
 * hidden ids, drives most of the expectations. Sidebar bundles this state and exposes what a user
 * would see for a search text.
 */
#include "toolbox/PaletteRules.h"

#include "model/Json.h"
#include "model/ShortcutCatalog.h"
#include "support/ManualWallClock.h"
#include "support/MemoryUserDefaults.h"
#include "toolbox/Palette.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace corvane;
using namespace corvane::PaletteRules;

namespace {

// A small catalogue with three shortcuts. "save" and "find" have usable keys, while "odd" names a
// key that does not exist and has a plain string as title: it still gets a row, but no control can
// be made from it.
const char* const kLibrary = R"({"schemaVersion": 1,
  "app": {"id": "org.example.Ed", "name": {"ja": "エディタ", "en": "Editor"}, "bundleIds": ["org.example.Ed", "other"]},
  "shortcuts": [
    {"id": "save", "title": {"ja": "保存", "en": "Save"}, "keys": [{"key": "S", "modifiers": ["ctrl"]}], "rank": 1},
    {"id": "find", "title": {"ja": "検索", "en": "Find"}, "keys": [{"key": "F", "modifiers": ["ctrl", "shift"]}], "rank": 2},
    {"id": "odd", "title": "謎", "keys": [{"key": "NoSuchKey"}]}
  ]})";

// Without keys the control has no action at all, which is enough for tests that look only at
// titles, sections and ids.
PadConfig::Control button(const std::string& title, std::optional<PadConfig::KeyStroke> keys = {})
{
    PadConfig::Control c;
    c.title = title;
    if (keys) {
        PadConfig::Action a;
        a.kind = PadConfig::ActionKind::shortcut;
        a.keys = keys;
        c.action = a;
    }
    return c;
}

// Members are initialised in the order of declaration, so defaults and clock must stay above
// custom, which is built from them. Scenes start out empty; tests fill them in when they need an
// OBS scene.
struct Sidebar {
    test::MemoryUserDefaults defaults;
    test::ManualWallClock clock{std::chrono::system_clock::time_point()};
    ToolboxCustom custom{defaults, clock};
    ShortcutCatalog catalog{{ShortcutLibrary::decode(Json::parse(kLibrary))}};
    std::vector<std::string> scenes;
    // "OBS Studio" shares its first letters with the OBS section, so one search can hit a section
    // name and an application together.
    std::vector<Palette::AppEntry> apps{{QUrl::fromLocalFile("/a/obs.desktop"), "OBS Studio", "obs", ""},
        {QUrl::fromLocalFile("/a/term.desktop"), "Terminal", "term", ""}};

    // Builds a new list on every call. Groups or entries taken from an earlier call do not follow
    // later changes to custom, scenes or apps.
    std::vector<PaletteGroup> groups() const { return PaletteRules::groups(scenes, custom, catalog, apps); }
    // The returned reference points into the list passed in. With a temporary list it is valid
    // only until the end of the full expression, so callers copy the group or read from it at
    // once.
    const PaletteGroup& group(const std::vector<PaletteGroup>& all, const std::string& title) const
    {
        auto it = std::find_if(all.begin(), all.end(), [&](const PaletteGroup& g) { return g.title == title; });
        EXPECT_NE(it, all.end()) << title;
        return *it;
    }
    // The shown groups and their row titles for a search.
    std::vector<std::pair<std::string, std::vector<std::string>>> shown(const QString& search) const
    {
        // filter() answers with positions in this list instead of copies, so the list has to stay
        // alive and unchanged while the result is read.
        auto all = groups();
        std::vector<std::pair<std::string, std::vector<std::string>>> out;
        for (const auto& s : filter(all, search)) {
            const auto& g = all[s.group];
            std::vector<std::string> titles;
            // Row numbers index apps in the applications group and entries in the others; using
            // the wrong list would give wrong titles or run past its end.
            for (auto r : s.rows)
                titles.push_back(g.kind == PaletteGroup::Kind::apps ? g.apps[r].name : g.entries[r].title);
            out.emplace_back(g.title, titles);
        }
        return out;
    }
    std::vector<std::string> shownGroupTitles(const QString& search) const
    {
        std::vector<std::string> out;
        for (const auto& [title, rows] : shown(search))
            out.push_back(title);
        return out;
    }
};

std::vector<std::string> ids(const std::vector<ToolEntry>& entries)
{
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.id);
    return out;
}

} // namespace

TEST(PaletteRules, GroupsInOrderAndNoMyToolsWithoutTools)
{
    Sidebar s;
    auto all = s.groups();
    // Nine groups: the user's own tools, six built-in sections, the applications at index 7 and
    // one group for the single catalogue at index 8.
    ASSERT_EQ(all.size(), 1u + 6 + 1 + 1);
    EXPECT_EQ(all[0].title, "マイツール");
    EXPECT_EQ(all[1].title, "ツールボックス");
    EXPECT_EQ(all[1].symbol, "shippingbox");
    EXPECT_EQ(all[7].title, kAppsTitle);
    // Applications have no section key.
    EXPECT_FALSE(all[7].sectionKey);
    EXPECT_EQ(all[8].title, "ショートカット：エディタ");
    EXPECT_EQ(all[8].sectionKey, "lib:org.example.Ed");
    EXPECT_EQ(all[8].bundleId, "org.example.Ed");
    // The ids keep the catalogue's order and include "odd", although its key is not known.
    EXPECT_EQ(all[8].headerIds, (std::vector<std::string>{"lib:org.example.Ed/save", "lib:org.example.Ed/find",
                                    "lib:org.example.Ed/odd"}));

    auto titles = s.shownGroupTitles("");
    EXPECT_EQ(titles.front(), "ツールボックス"); // no "マイツール" without tools
    // The group is in the list even without tools, but filter() leaves it out until a tool with
    // this section exists.
    s.custom.append({"T1", "マイツール", button("mine"), std::nullopt});
    EXPECT_EQ(s.shownGroupTitles("").front(), "マイツール");
    EXPECT_TRUE(isCustomised(s.groups()[0], s.custom));
}

TEST(PaletteRules, MergedEntriesHideReplaceAndAppend)
{
    Sidebar s;
    std::vector<ToolEntry> entries;
    // Each entry uses its id as title and as built-in id, so the result can be followed by id
    // alone.
    for (const char* id : {"a", "b", "c"})
        entries.push_back(ToolEntry{id, id, "star", {}, {}, std::string(id), {}});
    s.custom.hide("b");
    s.custom.append({"R", "Sec", button("stand-in"), std::string("c")});
    s.custom.append({"X", "Other", button("elsewhere"), std::string("a")}); // another section: no effect
    s.custom.append({"N", "Sec", button("new"), std::nullopt});
    // Traced through: "a" stays, because X replaces it only in section Other; "b" is hidden; "c"
    // gives way to R at the same place; N replaces nothing and goes to the end.
    auto merged = mergedEntries(entries, "Sec", s.custom);
    EXPECT_EQ(ids(merged), (std::vector<std::string>{"a", "custom:R", "custom:N"}));
    EXPECT_EQ(merged[1].builtInId, "c"); // the stand-in keeps the row's place and key
    EXPECT_EQ(merged[1].toolId, "R");
    EXPECT_EQ(merged[1].title, "stand-in");
    EXPECT_FALSE(merged[2].builtInId);
}

TEST(PaletteRules, Search)
{
    Sidebar s;
    // Both tools carry the same key stroke as the catalogue's "save". They must stay out of the
    // later search for its key text.
    s.custom.append({"T1", "マイツール", button("保存する", PadConfig::KeyStroke{1, {PadModifier::control}}), std::nullopt});
    s.custom.append({"T2", "ツールボックス", button("別の保存", PadConfig::KeyStroke{1, {PadModifier::control}}), std::nullopt});

    // Blanks only: the same as no search.
    EXPECT_FALSE(isSearching(QString::fromUtf8(" \t\u3000\u00A0")));
    EXPECT_TRUE(isSearching(QStringLiteral("\n"))); // a line break is no blank
    // Blanks alone must not filter anything, so the result equals that of an empty search text.
    EXPECT_EQ(s.shown(QString::fromUtf8(" \t\u3000")), s.shown(""));

    // "OBS" names a section: all of it shows, with the application and nothing else.
    auto obs = s.shown("obs");
    ASSERT_EQ(obs.size(), 2u);
    EXPECT_EQ(obs[0].first, "OBS");
    // Because the section name matched, its rows are not filtered one by one: the count equals the
    // whole group.
    EXPECT_EQ(obs[0].second.size(), s.group(s.groups(), "OBS").entries.size());
    EXPECT_EQ(obs[1], std::make_pair(kAppsTitle, std::vector<std::string>{"OBS Studio"}));

    // A trailing blank matches only texts holding it.
    EXPECT_EQ(s.shownGroupTitles("Studio "), std::vector<std::string>{});
    // With its trailing blank the text no longer matches the section "OBS", but "OBS Studio" still
    // contains it. "Studio " finds nothing, as that name ends without a blank.
    EXPECT_EQ(s.shownGroupTitles("OBS "), std::vector<std::string>{kAppsTitle});

    // Key text finds shortcuts by their subtitle, never custom tools by theirs.
    auto keys = s.shown(QString::fromUtf8("⌃S"));
    // T1 and T2 have the same keys but sit outside the catalogue, where key text is not searched.
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0], std::make_pair(std::string("ショートカット：エディタ"), std::vector<std::string>{"保存"}));
    // A custom tool among a catalogue's rows is found by its key text too, a stand-in as well.
    s.custom.append({"T3", "lib:org.example.Ed", button("自作", PadConfig::KeyStroke{3, {PadModifier::control}}), std::nullopt});
    // Key code 3 with control reads as ⌃F. The catalogue's own "find" reads as ⌃⇧F, where the
    // shift sign breaks up the searched text, so only the custom tool appears.
    EXPECT_EQ(s.shown(QString::fromUtf8("⌃F")),
        (std::vector<std::pair<std::string, std::vector<std::string>>>{{"ショートカット：エディタ", {"自作"}}}));
    // A lower-case f finds ⌃⇧F, so key text ignores case too.
    EXPECT_EQ(s.shown(QString::fromUtf8("⌃⇧f")).size(), 1u);
    s.custom.upsert(button("別の検索", PadConfig::KeyStroke{5, {PadModifier::option}}), "lib:org.example.Ed",
        std::string("lib:org.example.Ed/find"));
    EXPECT_EQ(s.shown(QString::fromUtf8("⌥G")),
        (std::vector<std::pair<std::string, std::vector<std::string>>>{{"ショートカット：エディタ", {"別の検索"}}}));
    s.custom.removeSection("lib:org.example.Ed");
    s.custom.append({"T3", "lib:org.example.Ed", button("自作", PadConfig::KeyStroke{3, {PadModifier::control}}), std::nullopt});
    auto mine = s.shown(QString::fromUtf8("自作"));
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0].second, std::vector<std::string>{"自作"});
    // The catalogue's name shows all of it.
    auto byName = s.shown(QString::fromUtf8("エディタ"));
    ASSERT_EQ(byName.size(), 1u);
    // Three catalogue rows plus T3.
    EXPECT_EQ(byName[0].second.size(), 4u);
    // Titles match without regard to case; custom tools by title in both groups.
    auto saving = s.shownGroupTitles(QString::fromUtf8("保存"));
    for (const char* title : {"マイツール", "ツールボックス", "ショートカット：エディタ"})
        EXPECT_NE(std::find(saving.begin(), saving.end(), title), saving.end()) << title;
}

TEST(PaletteRules, DeleteAndReset)
{
    Sidebar s;
    // The lambda returns a copy of a newly built group, so each call shows the store as it is at
    // that moment.
    auto toolbox = [&] { return s.group(s.groups(), "ツールボックス"); };

    // A customised row: "削除" removes the tool and the built-in row comes back.
    s.custom.upsert(button("My URL"), "ツールボックス", std::string("url"));
    // This copy outlives the temporary group and can be passed to deleteEntry, which changes the
    // store.
    ToolEntry standIn = toolbox().entries[0];
    // rfind with position 0 can match only at the start, so this checks for the prefix.
    EXPECT_EQ(standIn.id.rfind("custom:", 0), 0u);
    EXPECT_TRUE(deleteEntry(standIn, s.custom));
    EXPECT_EQ(toolbox().entries[0].id, "url");
    EXPECT_FALSE(isCustomised(toolbox(), s.custom));

    // A plain row is hidden; the header then shows the badge, and the reset brings it back.
    EXPECT_TRUE(deleteEntry(toolbox().entries[0], s.custom));
    // With "url" hidden, the next built-in row moves up to first place.
    EXPECT_EQ(toolbox().entries[0].id, "shortcut");
    EXPECT_TRUE(isCustomised(toolbox(), s.custom));
    EXPECT_TRUE(resetGroup(toolbox(), s.custom));
    EXPECT_EQ(toolbox().entries[0].id, "url");
    EXPECT_TRUE(s.custom.hidden().empty());

    // A hidden OBS scene comes back with the section's reset only while OBS has it.
    s.custom.hide("obsScene:Live");
    // No group has this section key. The tool must survive the resets below, since a reset removes
    // only what belongs to its own group.
    s.custom.append({"U", "lib:gone.catalogue", button("orphan"), std::nullopt});
    auto obsGroup = s.group(s.groups(), "OBS");
    // "Live" is not among the scenes, so the hidden id matches no row of this group and does not
    // count as a change. The reset therefore leaves it hidden.
    EXPECT_FALSE(isCustomised(obsGroup, s.custom));
    resetGroup(obsGroup, s.custom);
    EXPECT_EQ(s.custom.hidden().count("obsScene:Live"), 1u);
    s.scenes = {"Live"};
    // Now that the scene exists, the group covers its id: it counts as customised and the reset
    // removes it from the hidden set.
    obsGroup = s.group(s.groups(), "OBS");
    EXPECT_TRUE(isCustomised(obsGroup, s.custom));
    resetGroup(obsGroup, s.custom);
    EXPECT_TRUE(s.custom.hidden().empty());
    // A tool under a section no group has stays in the store, shown nowhere.
    ASSERT_EQ(s.custom.tools().size(), 1u);
    EXPECT_EQ(s.custom.tools()[0].id, "U");
    for (const auto& g : s.groups())
        for (const auto& e : g.entries)
            EXPECT_NE(e.id, "custom:U");

    // Hiding every row of a section or a catalogue keeps its header, so the reset can bring the
    // rows back; a search that leaves the group out leaves the header out too.
    for (const std::string title : {"DAW（Mackie Control）", "ショートカット：エディタ"}) {
        SCOPED_TRACE(title);
        // Taken by value, because the list from s.groups() is gone after this statement. The loop
        // below still needs the original rows while it hides them.
        const auto group = s.group(s.groups(), title);
        const std::size_t rows = group.entries.size();
        for (const auto& e : group.entries)
            s.custom.hide(*e.builtInId);
        auto shown = s.shown("");
        auto it = std::find_if(shown.begin(), shown.end(), [&](const auto& g) { return g.first == title; });
        ASSERT_NE(it, shown.end());
        // The group is still listed, but with no rows under its header.
        EXPECT_TRUE(it->second.empty());
        EXPECT_TRUE(isCustomised(s.group(s.groups(), title), s.custom));
        auto searched = s.shownGroupTitles(QStringLiteral("Mackie"));
        // "Mackie" is part of the DAW section's title, so that header shows even with its rows
        // hidden. The catalogue's title does not match, so it is absent in both rounds.
        EXPECT_EQ(std::count(searched.begin(), searched.end(), title), title == "DAW（Mackie Control）" ? 1 : 0);
        EXPECT_EQ(std::count(searched.begin(), searched.end(), "ショートカット：エディタ"), 0);
        // The group passed in has no entries left, so the reset cannot rely on them to know which
        // ids to bring back.
        EXPECT_TRUE(resetGroup(s.group(s.groups(), title), s.custom));
        EXPECT_EQ(s.group(s.groups(), title).entries.size(), rows);
    }
    // "マイツール" without tools and an empty application list stay absent.
    s.apps.clear();
    s.custom.removeSection("マイツール");
    auto titles = s.shownGroupTitles("");
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "マイツール"), 0);
    EXPECT_EQ(std::count(titles.begin(), titles.end(), kAppsTitle), 0);
}

TEST(PaletteRules, InitialControlTriesCatalogueShortcutCustomThenTitle)
{
    Sidebar s;
    s.custom.append({"T1", "マイツール", button("mine"), std::nullopt});
    // Id, expected title and expected kind. The row title appears as the expected one where the id
    // leads to no control, or where the control's own title would say little.
    struct Case {
        const char* id;
        const char* title;
        PadConfig::ControlKind kind;
    } cases[] = {
        {"mute", "消音", PadConfig::ControlKind::button},
        {"fader", "音量", PadConfig::ControlKind::fader},
        {"mcuFader", "row title", PadConfig::ControlKind::fader}, // titled "1", its strip: the row's title
        {"mcuMaster", "マスター", PadConfig::ControlKind::fader},
        {"lib:org.example.Ed/save", "保存", PadConfig::ControlKind::button},
        {"custom:T1", "mine", PadConfig::ControlKind::button},
        {"lib:org.example.Ed/odd", "row title", PadConfig::ControlKind::button}, // no control: the row's title
        {"custom:gone", "row title", PadConfig::ControlKind::button},
    };
    for (const auto& c : cases) {
        // Both the built-in id and the tool id are left empty, so the control has to be found
        // through the entry's id alone.
        ToolEntry e{c.id, "row title", "star", {}, {}, {}, {}};
        // Made twice from the same entry to compare ids; otherwise two controls created from one
        // row could share an id.
        auto a = initialControl(e, s.scenes, s.catalog, s.custom);
        auto b = initialControl(e, s.scenes, s.catalog, s.custom);
        EXPECT_EQ(a.title, c.title) << c.id;
        EXPECT_EQ(a.kind, c.kind) << c.id;
        EXPECT_NE(a.id, b.id) << c.id; // fresh every time
    }
    s.scenes = {"Live"};
    // The scene must be listed for this id to resolve: the title is then "Live", not the row's
    // "x".
    EXPECT_EQ(initialControl(ToolEntry{"obsScene:Live", "x", "star", {}, {}, {}, {}}, s.scenes, s.catalog, s.custom).title,
        "Live");
    // An id that leads nowhere still gives an editable control, but a bare one without action,
    // icon or colour.
    auto plain = initialControl(ToolEntry{"custom:gone", "t", "star", {}, {}, {}, {}}, s.scenes, s.catalog, s.custom);
    EXPECT_FALSE(plain.action || plain.icon || plain.color);
}

TEST(PaletteRules, SheetSave)
{
    // A plain built-in row: it has a built-in id but no tool id, so saving has to look in the
    // store for a tool that already replaces it.
    const ToolEntry builtIn{"url", "ウェブサイト", "globe", {}, {}, std::string("url"), {}};
    struct Case {
        const char* name;
        ToolEditTarget target;
        std::string section;
        std::vector<ToolboxCustom::Tool> before;
        // after: (id or "*" for a new one, section, replaces)
        std::vector<std::tuple<std::string, std::string, std::optional<std::string>>> after;
        std::string note;
    } cases[] = {
        {"built-in in its section replaces it", {builtIn, "ツールボックス"}, "ツールボックス", {},
            {{"*", "ツールボックス", "url"}}, kReplaceNote},
        {"again: the same tool is updated", {builtIn, "ツールボックス"}, "ツールボックス",
            {{"R", "ツールボックス", button("old"), std::string("url")}}, {{"R", "ツールボックス", "url"}}, kReplaceNote},
        {"built-in into another section adds a tool", {builtIn, "ツールボックス"}, "マイツール",
            {{"R", "ツールボックス", button("old"), std::string("url")}},
            {{"R", "ツールボックス", "url"}, {"*", "マイツール", std::nullopt}}, kNewToolNote},
        {"a stand-in moved elsewhere stops replacing",
            {ToolEntry{"custom:R", "x", "star", {}, {}, std::string("url"), std::string("R")}, "ツールボックス"}, "OBS",
            {{"R", "ツールボックス", button("old"), std::string("url")}}, {{"R", "OBS", std::nullopt}}, kNewToolNote},
        {"a custom tool stays itself", {ToolEntry{"custom:M", "x", "star", {}, {}, {}, std::string("M")}, "マイツール"},
            "マイツール", {{"M", "マイツール", button("old"), std::nullopt}}, {{"M", "マイツール", std::nullopt}}, kNewToolNote},
        {"an entry with neither id is new", {ToolEntry{"zzz", "x", "star", {}, {}, {}, {}}, "マイツール"}, "マイツール", {},
            {{"*", "マイツール", std::nullopt}}, kNewToolNote},
    };
    for (const auto& c : cases) {
        // A new store per case, so tools saved by one case do not show up in the next.
        Sidebar s;
        for (const auto& t : c.before)
            s.custom.append(t);
        // The note depends only on the target and the chosen section. It is read before saving,
        // when the user would see it.
        EXPECT_EQ(sheetNote(c.target, c.section), c.note) << c.name;
        EXPECT_TRUE(saveTool(c.target, button("new"), c.section, s.custom)) << c.name;
        const auto& tools = s.custom.tools();
        ASSERT_EQ(tools.size(), c.after.size()) << c.name;
        for (std::size_t i = 0; i < tools.size(); ++i) {
            const auto& [id, section, replaces] = c.after[i];
            // New ids are random, so only the length of a UUID's text can be checked; existing
            // tools must keep their exact id.
            if (id == "*")
                EXPECT_EQ(tools[i].id.size(), 36u) << c.name;
            else
                EXPECT_EQ(tools[i].id, id) << c.name;
            EXPECT_EQ(tools[i].section, section) << c.name;
            EXPECT_EQ(tools[i].replaces, replaces) << c.name;
        }
        // The saved control is the edited one, wherever it went.
        const bool touched = std::any_of(tools.begin(), tools.end(), [](const auto& t) { return t.control.title == "new"; });
        EXPECT_TRUE(touched) << c.name;
        // Saving must also reach the user defaults, not just the list in memory.
        EXPECT_TRUE(s.defaults.values.count(ToolboxCustom::kKey)) << c.name;
    }
}

TEST(PaletteRules, SheetDelete)
{
    Sidebar s;
    s.custom.append({"R", "ツールボックス", button("stand-in"), std::string("url")});
    s.custom.append({"M", "マイツール", button("mine"), std::nullopt});

    // The entry has both a tool id and a built-in id. The tool id takes precedence: the tool is
    // removed, and "url" is not hidden.
    EXPECT_TRUE(deleteTool({ToolEntry{"custom:R", "x", "star", {}, {}, std::string("url"), std::string("R")}, "ツールボックス"},
        s.custom));
    EXPECT_TRUE(s.custom.hidden().empty()); // the built-in row comes back, not hidden
    ASSERT_EQ(s.custom.tools().size(), 1u);
    // With only a built-in id there is no tool to remove, so the row is hidden instead.
    EXPECT_TRUE(deleteTool({ToolEntry{"url", "x", "globe", {}, {}, std::string("url"), {}}, "ツールボックス"}, s.custom));
    EXPECT_EQ(s.custom.hidden(), std::set<std::string>{"url"});
    // With neither id there is nothing to delete: the call returns false, and tools and hidden ids
    // stay as they were.
    EXPECT_FALSE(deleteTool({ToolEntry{"zzz", "x", "star", {}, {}, {}, {}}, "マイツール"}, s.custom));
    EXPECT_EQ(s.custom.tools().size(), 1u);
    EXPECT_EQ(s.custom.hidden().size(), 1u);
}
