#include "model/ShortcutLibrary.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <limits>

using namespace corvane;
using Lib = ShortcutLibrary;
using M = PadModifier;

namespace {

Json parsed(const std::string& text)
{
    auto v = json::parse(text);
    if (!v)
        throw std::runtime_error("fixture is not JSON: " + text);
    return *v;
}

Lib decodeLib(const std::string& text)
{
    return Lib::decode(parsed(text));
}

std::vector<std::string> ids(const std::vector<Lib::Item>& items)
{
    std::vector<std::string> out;
    for (const auto& item : items)
        out.push_back(item.id);
    return out;
}

// A catalogue around the given shortcut elements.
std::string catalogueWith(const std::string& shortcuts, const std::string& extra = "")
{
    return R"({"schemaVersion": 1, "app": {"id": "x", "name": "X"}, )" + extra + R"("shortcuts": [)" + shortcuts +
           "]}";
}

std::string item(const std::string& id, const std::string& fields = "")
{
    return R"({"id": ")" + id + R"(", "title": "t", "keys": [{"key": "A"}])" + fields + "}";
}

} // namespace

TEST(ShortcutLibrary, TextTakesAStringOrAnObjectWithEitherLanguage)
{
    struct Case {
        const char* json;
        std::optional<Lib::Text> expected;
    };
    const Case cases[] = {
        {R"("コピー")", Lib::Text{"コピー", "コピー"}},
        {R"({"ja": "コピー", "en": "Copy"})", Lib::Text{"コピー", "Copy"}},
        {R"({"ja": "コピー"})", Lib::Text{"コピー", "コピー"}},
        {R"({"en": "Copy"})", Lib::Text{"Copy", "Copy"}},
        {R"({"ja": null, "en": "Copy"})", Lib::Text{"Copy", "Copy"}},
        {R"({"ja": "コピー", "en": null, "fr": 3})", Lib::Text{"コピー", "コピー"}},
        {R"({})", std::nullopt},
        {R"({"ja": null, "en": null})", std::nullopt},
        {R"({"ja": 1})", std::nullopt},
        {R"({"ja": "a", "en": ["b"]})", std::nullopt},
        {R"(5)", std::nullopt},
        {R"([])", std::nullopt},
        {R"(true)", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        if (c.expected) {
            EXPECT_EQ(Lib::Text::decode(parsed(c.json)), *c.expected);
        } else {
            EXPECT_THROW(Lib::Text::decode(parsed(c.json)), json::DecodeError);
        }
    }
}

TEST(ShortcutLibrary, OneBadShortcutIsDroppedAndItsNeighboursKeepTheirOrder)
{
    const std::string bad[] = {
        R"({"id": "bad-title", "title": {}, "keys": [{"key": "A"}]})",
        R"({"id": "keys-string", "title": "t", "keys": "A"})",
        R"({"id": "key-missing", "title": "t", "keys": [{"key": "A"}, {"modifiers": ["cmd"]}]})",
        R"({"id": "group-empty", "title": "t", "group": {}, "keys": [{"key": "A"}]})",
        R"({"id": "rank-fraction", "title": "t", "rank": 1.5, "keys": [{"key": "A"}]})",
        R"({"id": "modifiers-text", "title": "t", "keys": [{"key": "A", "modifiers": "cmd"}]})",
        R"({"id": 7, "title": "t", "keys": [{"key": "A"}]})",
        R"({"title": "no id", "keys": [{"key": "A"}]})",
        R"("just text")",
        R"(null)",
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b);
        Lib lib = decodeLib(catalogueWith(item("first") + "," + b + "," + item("last")));
        EXPECT_EQ(ids(lib.shortcuts), (std::vector<std::string>{"first", "last"}));
    }

    // A catalogue whose every shortcut is bad still loads, empty.
    Lib empty = decodeLib(catalogueWith(bad[0] + "," + bad[1]));
    EXPECT_TRUE(empty.shortcuts.empty());
    EXPECT_TRUE(empty.sortedShortcuts().empty());
    EXPECT_TRUE(empty.presets(15).empty());
}

TEST(ShortcutLibrary, DecodesEveryFieldAndIgnoresUnknownKeys)
{
    Lib lib = decodeLib(R"({
      "schemaVersion": 7, "extra": {"a": 1},
      "app": {"id": "firefox-esr", "name": {"ja": "ファイアフォックス", "en": "Firefox"},
              "bundleIds": ["firefox-esr", "firefox"], "category": "browser", "versionNote": "ESR 128"},
      "sources": [{"id": "kb", "title": "Shortcuts", "url": "https://example.org/kb"}],
      "shortcuts": [{"id": "reload", "title": {"ja": "再読み込み", "en": "Reload"}, "group": "ページ",
                     "keys": [{"key": "R", "modifiers": ["ctrl"]}], "rank": 2, "preset": true, "icon": "arrow.clockwise",
                     "sourceId": "kb", "verified": true, "note": "also F5", "unknown": [1]}]
    })");
    EXPECT_EQ(lib.schemaVersion, 7);
    EXPECT_EQ(lib.app.id, "firefox-esr");
    EXPECT_EQ(lib.app.name, (Lib::Text{"ファイアフォックス", "Firefox"}));
    EXPECT_EQ(lib.app.bundleIds, (std::vector<std::string>{"firefox-esr", "firefox"}));
    EXPECT_EQ(lib.app.category, "browser");
    EXPECT_EQ(lib.app.versionNote, "ESR 128");
    ASSERT_EQ(lib.shortcuts.size(), 1u);
    const auto& it = lib.shortcuts[0];
    EXPECT_EQ(it.title.en, "Reload");
    EXPECT_EQ(it.group, (Lib::Text{"ページ", "ページ"}));
    EXPECT_EQ(it.rank, 2);
    EXPECT_EQ(it.preset, true);
    EXPECT_EQ(it.icon, "arrow.clockwise");
    EXPECT_EQ(it.verified, true);
    EXPECT_EQ(it.note, "also F5");
    EXPECT_EQ(lib.sourceURL(it), "https://example.org/kb");
}

TEST(ShortcutLibrary, BadSourcesAreLeftOutAndTheCatalogueStillLoads)
{
    const std::string shortcuts = item("a", R"(, "sourceId": "kb")");
    const char* badSources[] = {
        R"("sources": 3, )",
        R"("sources": "kb", )",
        R"("sources": [{"id": "kb", "title": "T", "url": "https://a"}, {"id": "b", "title": "T"}], )",
        R"("sources": [{"id": "kb", "title": "T", "url": 5}], )",
    };
    for (const char* s : badSources) {
        SCOPED_TRACE(s);
        Lib lib = decodeLib(catalogueWith(shortcuts, s));
        EXPECT_FALSE(lib.sources.has_value());
        ASSERT_EQ(lib.shortcuts.size(), 1u);
        EXPECT_EQ(lib.sourceURL(lib.shortcuts[0]), std::nullopt);
    }

    Lib good = decodeLib(catalogueWith(item("a", R"(, "sourceId": "kb")") + "," + item("b", R"(, "sourceId": "KB")") +
                                           "," + item("c"),
                                       R"("sources": [{"id": "x", "title": "T", "url": "u0"},
                                                      {"id": "kb", "title": "T", "url": "not a url at all"},
                                                      {"id": "kb", "title": "T", "url": "u2"}], )"));
    EXPECT_EQ(good.sourceURL(good.shortcuts[0]), "not a url at all"); // first match, as stored
    EXPECT_EQ(good.sourceURL(good.shortcuts[1]), std::nullopt);       // ids match exactly
    EXPECT_EQ(good.sourceURL(good.shortcuts[2]), std::nullopt);       // no sourceId
}

TEST(ShortcutLibrary, FilesThatAreNotCataloguesAreSkippedByLoadAll)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto write = [&](const std::string& name, const std::string& text) {
        std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        QFile f(QString::fromStdString(path));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), static_cast<qint64>(text.size()));
        return path;
    };
    const std::vector<std::string> paths = {
        write("1.json", R"({"schemaVersion": 1, "app": {"id": "one", "name": "One"}, "shortcuts": []})"),
        write("2.json", R"({"schemaVersion": 1, "app": {"id": "two", "name": "Two"}})"),
        write("3.json", R"({"schemaVersion": 1, "app": {"id": "three", "name": "Three"}, "shortcuts": null})"),
        write("4.json", R"({"schemaVersion": 1, "app": {"id": "four", "name": {}}, "shortcuts": []})"),
        write("5.json", R"({"schemaVersion": 1, "revision": 1, "autoSwitch": false, "profiles": []})"),
        write("6.json", "not json"),
        write("7.json", R"({"app": {"id": "seven", "name": "Seven"}, "shortcuts": []})"),
        write("8.json", R"({"schemaVersion": 1, "app": {"id": "eight", "name": "Eight", "bundleIds": "e"}, "shortcuts": []})"),
        write("9.json", R"({"schemaVersion": 1, "app": {"id": "nine", "name": "Nine"}, "shortcuts": {}})"),
        dir.filePath("missing.json").toStdString(),
        write("10.json", R"({"schemaVersion": -3, "app": {"id": "ten", "name": "Ten"}, "shortcuts": [)" + item("a") + "]}"),
    };
    auto libs = Lib::loadAll(paths);
    ASSERT_EQ(libs.size(), 2u);
    EXPECT_EQ(libs[0].app.id, "one");
    EXPECT_EQ(libs[1].app.id, "ten");
    EXPECT_EQ(libs[1].schemaVersion, -3);
    EXPECT_TRUE(Lib::loadAll({}).empty());
}

TEST(ShortcutLibrary, UniqueByAppKeepsTheFirstOfEachId)
{
    std::vector<Lib> libs;
    for (auto [id, name] : {std::pair{"a", "first"}, {"b", "b"}, {"a", "second"}, {"A", "upper"}}) {
        Lib lib;
        lib.app.id = id;
        lib.app.name = {name, name};
        libs.push_back(lib);
    }
    auto unique = Lib::uniqueByApp(libs);
    ASSERT_EQ(unique.size(), 3u);
    EXPECT_EQ(unique[0].app.name.ja, "first");
    EXPECT_EQ(unique[1].app.id, "b");
    EXPECT_EQ(unique[2].app.id, "A");
}

TEST(ShortcutLibrary, DisplayOrderIsByRankThenFileOrder)
{
    Lib lib = decodeLib(catalogueWith(item("r3a", R"(, "rank": 3)") + "," + item("none1") + "," +
                                      item("r1", R"(, "rank": 1)") + "," + item("r3b", R"(, "rank": 3)") + "," +
                                      item("max", R"(, "rank": 9223372036854775807)") + "," + item("none2") + "," +
                                      item("neg", R"(, "rank": -5)")));
    EXPECT_EQ(ids(lib.sortedShortcuts()),
              (std::vector<std::string>{"neg", "r1", "r3a", "r3b", "none1", "max", "none2"}));
    EXPECT_EQ(ids(lib.shortcuts), (std::vector<std::string>{"r3a", "none1", "r1", "r3b", "max", "none2", "neg"}));
}

TEST(ShortcutLibrary, GroupsAreDistinctJapaneseNamesInFileOrder)
{
    Lib lib = decodeLib(catalogueWith(item("a", R"(, "group": "G1", "rank": 9)") + "," + item("b") + "," +
                                      item("c", R"(, "group": {"ja": "G2", "en": "Two"}, "rank": 1)") + "," +
                                      item("d", R"(, "group": {"ja": "G1", "en": "Other English"})") + "," +
                                      item("e", R"(, "group": {"ja": "G3", "en": "G1"})")));
    EXPECT_EQ(lib.groups(), (std::vector<std::string>{"G1", "G2", "G3"}));
    EXPECT_TRUE(decodeLib(catalogueWith(item("a"))).groups().empty());
}

TEST(ShortcutLibrary, PresetsAreTheMarkedShortcutsInDisplayOrderUpToTheLimit)
{
    std::string marked;
    for (int i = 0; i < 20; ++i)
        marked += (i ? "," : "") + item("u" + std::to_string(i));
    marked += "," + item("p1", R"(, "preset": true, "rank": 5)") + "," + item("off", R"(, "preset": false, "rank": 0)") +
              "," + item("p0", R"(, "preset": true, "rank": 1)");
    Lib two = decodeLib(catalogueWith(marked));
    EXPECT_EQ(ids(two.presets(15)), (std::vector<std::string>{"p0", "p1"}));
    EXPECT_EQ(ids(two.presets(1)), (std::vector<std::string>{"p0"}));
    EXPECT_TRUE(two.presets(0).empty());

    std::string unmarked = item("r", R"(, "rank": 1, "preset": false)");
    for (int i = 0; i < 20; ++i)
        unmarked += "," + item("u" + std::to_string(i));
    Lib none = decodeLib(catalogueWith(unmarked));
    auto first15 = none.presets(15);
    ASSERT_EQ(first15.size(), 15u);
    EXPECT_EQ(first15.front().id, "r");
    EXPECT_EQ(first15.back().id, "u13");
    EXPECT_TRUE(none.presets(0).empty());
    EXPECT_EQ(none.presets(100).size(), 21u);
}

TEST(ShortcutLibrary, KeyNamesResolveThroughTheKeyTableAndAliases)
{
    const std::pair<const char*, std::optional<std::uint16_t>> cases[] = {
        {"Space", 49},  {"SPACE", 49},       {"a", 0},           {"A", 0},        {"forwarddelete", 117},
        {"Delete", 51}, {"delete", 51},      {"backspace", 51},  {"enter", 36},   {"Return", 36},
        {"esc", 53},    {"Escape", 53},      {"\u2326", 117},    {"\u2190", 123}, {"left", 123},
        {"PAGEDOWN", 121}, {"pageup", 116},  {"f12", 111},       {"F5", 96},      {"=", 24},
        {"`", 50},      {"command", 55},     {"\u2318", 55},     {"Fn", std::nullopt},
        {"", std::nullopt}, {"F13", std::nullopt}, {"Insert", std::nullopt}, {" Space", std::nullopt},
    };
    for (const auto& [name, code] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Lib::keyCodeForName(name), code);
    }
}

TEST(ShortcutLibrary, ModifierNamesAreMatchedIgnoringCaseAndRebuiltInFixedOrder)
{
    auto resolve = [](std::vector<std::string> modifiers) {
        Lib::Key key{"S", std::move(modifiers)};
        auto stroke = key.resolved();
        return stroke ? std::optional(stroke->modifiers) : std::nullopt;
    };
    using V = std::vector<M>;
    EXPECT_EQ(resolve({"Cmd"}), V{M::command});
    EXPECT_EQ(resolve({"\u2318"}), V{M::command});
    EXPECT_EQ(resolve({"command"}), V{M::command});
    EXPECT_EQ(resolve({"shift", "cmd", "shift"}), (V{M::shift, M::command}));
    EXPECT_EQ(resolve({"ctrl", "opt"}), (V{M::control, M::option}));
    EXPECT_EQ(resolve({"CMD", "Alt", "\u21E7", "\u2303"}), (V{M::control, M::option, M::shift, M::command}));
    EXPECT_EQ(resolve({}), V{});
    EXPECT_EQ(resolve({"fn"}), std::nullopt);
    EXPECT_EQ(resolve({"ctrl", "hyper"}), std::nullopt);

    EXPECT_EQ((Lib::Key{"S", std::nullopt}.resolved()), (PadConfig::KeyStroke{1, {}}));
    EXPECT_EQ((Lib::Key{"Fn", std::vector<std::string>{"ctrl"}}.resolved()), std::nullopt);
}

TEST(ShortcutLibrary, ActionIsAShortcutForOneKeyAndAMacroForSeveral)
{
    auto itemWithKeys = [](std::vector<Lib::Key> keys) {
        Lib::Item it;
        it.id = "i";
        it.title = {"t", "t"};
        it.keys = std::move(keys);
        return it;
    };
    auto single = itemWithKeys({{"S", std::vector<std::string>{"cmd"}}}).action();
    ASSERT_TRUE(single);
    PadConfig::Action expected;
    expected.kind = PadConfig::ActionKind::shortcut;
    expected.keys = PadConfig::KeyStroke{1, {M::command}};
    EXPECT_EQ(*single, expected);

    auto sequence = itemWithKeys({{"K", std::vector<std::string>{"cmd"}}, {"C", std::vector<std::string>{"cmd"}}}).action();
    ASSERT_TRUE(sequence);
    EXPECT_EQ(sequence->kind, PadConfig::ActionKind::macro);
    EXPECT_FALSE(sequence->keys);
    ASSERT_TRUE(sequence->steps);
    ASSERT_EQ(sequence->steps->size(), 2u);
    const std::uint16_t codes[] = {40, 8};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& step = (*sequence->steps)[i];
        EXPECT_EQ(step.delayMs, 30);
        EXPECT_EQ(step.action.kind, PadConfig::ActionKind::shortcut);
        EXPECT_EQ(step.action.keys, (PadConfig::KeyStroke{codes[i], {M::command}}));
    }

    EXPECT_EQ(itemWithKeys({{"K", std::nullopt}, {"Fn", std::nullopt}}).action(), std::nullopt);
    EXPECT_EQ(itemWithKeys({{"K", std::vector<std::string>{"super"}}}).action(), std::nullopt);
    EXPECT_EQ(itemWithKeys({}).action(), std::nullopt);
}

TEST(ShortcutLibrary, MakeControlBuildsAFreshButton)
{
    Lib::Item it;
    it.id = "new-tab";
    it.title = {"新しいタブ", "New tab"};
    it.keys = {{"T", std::vector<std::string>{"ctrl"}}};
    auto a = it.makeControl("#30D158");
    auto b = it.makeControl("#30D158");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->id, b->id);
    EXPECT_EQ(a->id.size(), 36u);
    EXPECT_EQ(a->kind, PadConfig::ControlKind::button);
    EXPECT_EQ(a->title, "新しいタブ");
    EXPECT_EQ(a->icon, (PadConfig::Icon{PadConfig::Icon::Kind::symbol, "command", std::nullopt}));
    EXPECT_EQ(a->color, "#30D158");
    EXPECT_EQ(a->action, it.action());
    EXPECT_EQ(a->libraryRef, "new-tab");
    EXPECT_FALSE(a->offAction || a->decrease || a->increase || a->target || a->children || a->statusKey || a->style);

    it.icon = "plus.square";
    EXPECT_EQ(it.makeControl("#0A84FF")->icon->value, "plus.square");
    it.keys.push_back({"Fn", std::nullopt});
    EXPECT_EQ(it.makeControl("#0A84FF"), std::nullopt);
}
