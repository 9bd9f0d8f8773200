/*
 * Checks how toolbox entries are built from three sources: tools the user made, shortcuts in a
 * catalogue, and built-in palette items. Inputs are written as JSON and decoded with the program's
 * own decoders, so each test also depends on those. The tests then compare the id, title, symbol,
 * subtitle and help of the resulting entry. An entry is tied to its source by toolId or builtInId,
 * and the tests pin down which one each source sets. The last two tests cover the order of
 * destinations and the list of installed applications.
 */
#include "toolbox/ToolEntry.h"

#include "model/Json.h"
#include "model/ShortcutCatalog.h"
#include "support/FakeApplications.h"
#include "toolbox/Palette.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

PadConfig::Action action(const char* json)
{
    return PadConfig::Action::decode(Json::parse(json));
}

ShortcutLibrary library(const char* json)
{
    return ShortcutLibrary::decode(Json::parse(json));
}

// One catalogue: a shortcut with every help part, one without any, one whose key is unknown, one
// of two keys pressed in turn.
const char* const kLibrary = R"({"schemaVersion": 1,
  "app": {"id": "org.example.Ed", "name": {"ja": "エディタ", "en": "Editor"}, "bundleIds": ["org.example.Ed"]},
  "sources": [{"id": "doc", "title": "Manual", "url": "https://example.com/keys"}],
  "shortcuts": [
    {"id": "save", "title": {"ja": "保存", "en": "Save"}, "keys": [{"key": "S", "modifiers": ["ctrl"]}],
     "note": "ファイルに書く", "sourceId": "doc", "icon": "square.and.arrow.down"},
    {"id": "same", "title": "同じ", "keys": [{"key": "A", "modifiers": ["cmd", "shift"]}], "icon": ""},
    {"id": "odd", "title": {"ja": "謎", "en": ""}, "keys": [{"key": "NoSuchKey"}]},
    {"id": "chord", "title": {"ja": "二段", "en": "Chord"}, "keys": [{"key": "K", "modifiers": ["ctrl"]}, {"key": "S"}]}
  ]})";

} // namespace

// Modifiers print in a fixed order and key names come from the key code: code 8 with command gives
// ⌘C. For a macro, the keys of its steps are joined with one space, while the text step and the
// delay leave no trace. An action without keys gives an empty string.
TEST(ToolEntry, ActionSummaryShowsKeysOfAnyKindAndMacroSteps)
{
    struct Case {
        const char* action;
        const char* summary;
    } cases[] = {
        {R"({"kind": "shortcut", "keys": {"keyCode": 8, "modifiers": ["command"]}})", "⌘C"},
        // keys win whatever the kind; keys2 never shows
        {R"({"kind": "toggle", "keys": {"keyCode": 0, "modifiers": ["control", "shift"]},
            "keys2": {"keyCode": 1, "modifiers": []}})", "⌃⇧A"},
        {R"({"kind": "text", "text": "x", "keys": {"keyCode": 49, "modifiers": []}})", "Space"},
        {R"({"kind": "macro", "steps": [
            {"action": {"kind": "shortcut", "keys": {"keyCode": 8, "modifiers": ["command"]}}},
            {"action": {"kind": "text", "text": "hello"}, "delayMs": 100},
            {"action": {"kind": "shortcut", "keys": {"keyCode": 9, "modifiers": ["command"]}}},
            {"action": {"kind": "shortcut", "keys": {"keyCode": 36, "modifiers": []}}}]})", "⌘C ⌘V Return"},
        {R"({"kind": "openApp", "app": {"bundleId": "firefox-esr"}})", ""},
        {R"({"kind": "macro", "steps": []})", ""},
        {R"({"kind": "shortcut"})", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(actionSummary(action(c.action)), c.summary) << c.action;
}

TEST(ToolEntry, CustomToolEntries)
{
    // Section and replaced id are the same for each case, so only the control can change the
    // result. The replaced id must not leak into builtInId, which is checked below.
    auto tool = [](const char* control) {
        return ToolboxCustom::Tool{"T1", "OBS", PadConfig::Control::decode(Json::parse(control)), "obsScene:A"};
    };
    struct Case {
        const char* control;
        const char* title;
        const char* symbol;
        // An action without keys must give no subtitle at all, not an empty string, so the two are
        // told apart here.
        std::optional<std::string> subtitle;
    } cases[] = {
        {R"({"id": "c", "kind": "button", "title": "", "icon": {"kind": "symbol", "value": "mic"},
            "action": {"kind": "shortcut", "keys": {"keyCode": 8, "modifiers": ["command"]}}})", "（名前なし）", "mic", "⌘C"},
        {R"({"id": "c", "kind": "button", "title": "  ", "icon": {"kind": "image", "value": "image"}})", "  ", "star", {}},
        {R"({"id": "c", "kind": "button", "title": "x", "icon": {"kind": "app", "value": "firefox-esr"},
            "action": {"kind": "openApp", "app": {"bundleId": "firefox-esr"}}})", "x", "star", {}},
        // steps of a dial are no summary: only the main action counts
        {R"({"id": "c", "kind": "dial", "title": "d",
            "increase": {"kind": "shortcut", "keys": {"keyCode": 24, "modifiers": ["command"]}}})", "d", "star", {}},
    };
    // Only a truly empty title gets the placeholder; two spaces are kept as typed. The symbol
    // comes from an icon of kind symbol, and an image, an app or no icon falls back to star, even
    // though the image case has a value.
    for (const auto& c : cases) {
        ToolEntry e = customToolEntry(tool(c.control));
        EXPECT_EQ(e.id, "custom:T1");
        EXPECT_EQ(e.title, c.title);
        EXPECT_EQ(e.symbol, c.symbol);
        EXPECT_EQ(e.subtitle, c.subtitle) << c.control;
        EXPECT_EQ(e.toolId, "T1");
        EXPECT_FALSE(e.builtInId); // the sidebar sets it for a stand-in
        EXPECT_FALSE(e.help);
    }
}

TEST(ToolEntry, LibraryEntries)
{
    const ShortcutLibrary lib = library(kLibrary);
    // The cases index into this list, so the test must stop here if an entry was dropped. The
    // shortcut with the unknown key has to survive decoding.
    ASSERT_EQ(lib.shortcuts.size(), 4u);
    struct Case {
        std::size_t index;
        const char* id;
        const char* title;
        const char* symbol;
        const char* subtitle;
        const char* help;
    } cases[] = {
        {0, "lib:org.example.Ed/save", "保存", "square.and.arrow.down", "⌃S", "Save\nファイルに書く\nhttps://example.com/keys"},
        {1, "lib:org.example.Ed/same", "同じ", "", "⇧⌘A", "同じ"}, // a plain title is English too
        {2, "lib:org.example.Ed/odd", "謎", "command", "？", ""},
        {3, "lib:org.example.Ed/chord", "二段", "command", "⌃K S", "Chord"},
    };
    // The id is "lib:", the app id, a slash and the shortcut id. Help joins the English title, the
    // note and the source's URL with line breaks and skips missing parts, which is why the library
    // is passed along with the shortcut. A missing icon becomes command, but an icon given as ""
    // stays empty.
    for (const auto& c : cases) {
        ToolEntry e = libraryToolEntry(lib, lib.shortcuts[c.index]);
        EXPECT_EQ(e.id, c.id);
        EXPECT_EQ(e.title, c.title);
        EXPECT_EQ(e.symbol, c.symbol);
        EXPECT_EQ(e.subtitle, std::optional<std::string>(c.subtitle)) << c.id;
        // ASSERT, because the next line dereferences the value.
        ASSERT_TRUE(e.help) << c.id; // present even when empty
        EXPECT_EQ(*e.help, c.help);
        EXPECT_EQ(e.builtInId, std::optional<std::string>(c.id));
        EXPECT_FALSE(e.toolId);
    }
}

TEST(ToolEntry, CatalogueEntriesAndSectionSymbols)
{
    auto preVol = Palette::item("preVol", {});
    ASSERT_TRUE(preVol);
    ToolEntry e = catalogueEntry(*preVol);
    EXPECT_EQ(e.id, "preVol");
    EXPECT_EQ(e.builtInId, "preVol");
    EXPECT_EQ(e.help, preVol->help);
    // Help is optional: preVol passes its text on unchanged, while mute must yield no value rather
    // than an empty text.
    EXPECT_FALSE(catalogueEntry(*Palette::item("mute", {})).help);

    // Listed in the order of Palette::sections and compared as a whole, so adding or moving a
    // section means changing this list too.
    const std::vector<std::string> expected = {"shippingbox", "laptopcomputer", "slider.vertical.3", "pianokeys",
        "slider.horizontal.3", "record.circle"};
    std::vector<std::string> symbols;
    for (const auto& section : Palette::sections({}))
        symbols.push_back(sectionSymbol(section.key));
    EXPECT_EQ(symbols, expected);
    // The user's own section is not among the palette's sections, so the loop above does not reach
    // it.
    EXPECT_EQ(sectionSymbol("マイツール"), "square.grid.2x2");
}

TEST(ToolEntry, DestinationsAreMyToolsSectionsThenCatalogues)
{
    ShortcutCatalog catalog({library(kLibrary)});
    auto d = toolDestinations(catalog);
    // One entry for the user's tools, six palette sections and one catalogue make eight. The
    // indexed checks below rely on this size.
    ASSERT_EQ(d.size(), 8u);
    EXPECT_EQ(d[0], std::make_pair(std::string("マイツール"), std::string("マイツール")));
    auto sections = Palette::sections({"Scene A"}); // never the scene items, whatever OBS says
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(d[i + 1], std::make_pair(sections[i].key, sections[i].title));
    EXPECT_EQ(d[7], std::make_pair(std::string("lib:org.example.Ed"), std::string("ショートカット：エディタ")));
}

TEST(ToolEntry, InstalledAppsKeepTheFirstOfANameAndSortLikeTheFileManager)
{
    // installed() lists the user's folder first.
    std::vector<ApplicationInfo> installed = {
        {"mine", "Editor", "mine-icon", "/home/u/.local/share/applications/mine.desktop"},
        {"app10", "app 10", "", "/usr/share/applications/app10.desktop"},
        {"sys", "Editor", "", "/usr/share/applications/sys.desktop"},
        {"app2", "App 2", "", "/usr/share/applications/app2.desktop"},
        {"beta", "beta", "", "/usr/share/applications/beta.desktop"},
    };
    // "mine" and "sys" share the name Editor, and the earlier one stays. Sorting ignores case and
    // compares numbers by value: "App 2" comes before "app 10", and "beta" before "Editor", where
    // plain byte order would put capitals first.
    auto apps = Palette::installedApps(installed);
    std::vector<std::string> names;
    for (const auto& a : apps)
        names.push_back(a.name);
    EXPECT_EQ(names, (std::vector<std::string>{"App 2", "app 10", "beta", "Editor"}));
    EXPECT_EQ(apps[3].url, QUrl::fromLocalFile("/home/u/.local/share/applications/mine.desktop"));
    EXPECT_EQ(apps[3].id, "mine");
    EXPECT_EQ(apps[3].icon, "mine-icon");

    // The second overload takes a source of applications instead of a ready list.
    test::FakeApplications fake;
    fake.add("/a.desktop", {"a", "A", "", ""});
    EXPECT_EQ(Palette::installedApps(fake).size(), 1u);
}
