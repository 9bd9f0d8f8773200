#include "model/ShortcutCatalog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <set>

using namespace corvane;
using Lib = ShortcutLibrary;

namespace {

Lib decodeLib(const std::string& text)
{
    auto v = json::parse(text);
    if (!v)
        throw std::runtime_error("fixture is not JSON");
    return Lib::decode(*v);
}

std::string item(const std::string& id, const std::string& fields = "", const std::string& key = "A")
{
    return R"({"id": ")" + id + R"(", "title": {"ja": ")" + id + R"(の操作", "en": "x"}, "keys": [{"key": ")" + key +
           R"(", "modifiers": ["ctrl"]}])" + fields + "}";
}

std::string catalogue(const std::string& id, const std::string& name, const std::string& shortcuts = "")
{
    return R"({"schemaVersion": 1, "app": {"id": ")" + id + R"(", "name": ")" + name + R"("}, "shortcuts": [)" +
           shortcuts + "]}";
}

class TempFolder {
public:
    std::string write(const std::string& name, const std::string& text)
    {
        const QString path = dir_.filePath(QString::fromStdString(name));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), static_cast<qint64>(text.size()));
        return path.toStdString();
    }
    std::string path() const { return dir_.path().toStdString(); }

private:
    QTemporaryDir dir_;
};

std::vector<std::string> appIds(const ShortcutCatalog& catalog)
{
    std::vector<std::string> out;
    for (const auto& lib : catalog.libraries())
        out.push_back(lib.app.id);
    return out;
}

} // namespace

TEST(ShortcutCatalog, ListsOnlyTopLevelJsonFilesByName)
{
    TempFolder folder;
    folder.write("b.json", "{}");
    folder.write("a.json", "{}");
    folder.write("C.json", "{}");
    folder.write("upper.JSON", "{}");
    folder.write("notes.txt", "{}");
    folder.write("sub/inner.json", "{}");
    folder.write("json", "{}");
    auto paths = ShortcutCatalog::jsonFilesIn(folder.path());
    std::vector<std::string> names;
    for (const auto& p : paths)
        names.push_back(QFileInfo(QString::fromStdString(p)).fileName().toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"C.json", "a.json", "b.json"}));
    EXPECT_TRUE(ShortcutCatalog::jsonFilesIn(folder.path() + "/nothing-here").empty());
}

TEST(ShortcutCatalog, LoadingKeepsTheFirstCatalogueOfAnAppAndSortsByJapaneseName)
{
    TempFolder folder;
    folder.write("00-config.json", R"({"schemaVersion": 1, "revision": 1, "autoSwitch": false, "profiles": []})");
    folder.write("10-app10.json", catalogue("app10", "アプリ10"));
    folder.write("20-app9.json", catalogue("app9", "アプリ9"));
    folder.write("30-dup.json", catalogue("app9", "アプリ1"));
    folder.write("40-same-a.json", catalogue("same-a", "Zeta"));
    folder.write("50-same-b.json", catalogue("same-b", "zeta"));
    folder.write("60-beta.json", catalogue("beta", "beta"));
    folder.write("70-Alpha.json", catalogue("alpha", "Alpha"));
    folder.write("80-broken.json", "{");

    auto catalog = ShortcutCatalog::fromFiles(ShortcutCatalog::jsonFilesIn(folder.path()));
    // Case does not separate names, numbers compare by value, equal names keep listing order.
    EXPECT_EQ(appIds(catalog), (std::vector<std::string>{"alpha", "beta", "same-a", "same-b", "app9", "app10"}));
    EXPECT_EQ(catalog.libraries()[4].app.name.ja, "アプリ9");

    EXPECT_TRUE(ShortcutCatalog::fromFiles({}).libraries().empty());
}

TEST(ShortcutCatalog, ColourFollowsTheGroupPositionModuloSeven)
{
    std::string items;
    for (int g = 0; g < 8; ++g)
        items += item("g" + std::to_string(g), R"(, "group": "G)" + std::to_string(g) + R"(")") + ",";
    items += item("again3", R"(, "group": {"ja": "G3", "en": "Something else"})") + "," + item("plain");
    Lib lib = decodeLib(catalogue("x", "X", items));

    const std::pair<const char*, const char*> cases[] = {
        {"g0", "#0A84FF"}, {"g1", "#30B0C7"}, {"g2", "#30D158"}, {"g3", "#FF9F0A"},    {"g4", "#BF5AF2"},
        {"g5", "#FF375F"}, {"g6", "#4D4D4D"}, {"g7", "#0A84FF"}, {"again3", "#FF9F0A"}, {"plain", "#0A84FF"},
    };
    for (const auto& [id, colour] : cases) {
        SCOPED_TRACE(id);
        auto it = std::find_if(lib.shortcuts.begin(), lib.shortcuts.end(), [&](const auto& i) { return i.id == id; });
        ASSERT_NE(it, lib.shortcuts.end());
        EXPECT_EQ(ShortcutCatalog::color(lib, *it), colour);
    }

    Lib::Item stranger = lib.shortcuts[0];
    stranger.group = Lib::Text{"not here", "not here"};
    EXPECT_EQ(ShortcutCatalog::color(lib, stranger), "#0A84FF");
}

TEST(ShortcutCatalog, ControlForRefReadsLibPrefixCatalogueIdAndShortcutId)
{
    std::vector<Lib> libs = {
        decodeLib(catalogue("abc", "ABC",
                            item("def", R"(, "group": "G0")") + "," + item("def/ghi", R"(, "group": "G1")") + "," +
                                item("bad", "", "Fn") + "," + item("def", "", "Z"))),
        decodeLib(catalogue("abc", "shadowed", item("only-here"))),
        decodeLib(catalogue("org.gnome.Nautilus", "Files", item("x.y"))),
    };
    ShortcutCatalog catalog(libs);

    struct Case {
        const char* ref;
        std::optional<std::string> title; // of the control made, none for no result
    };
    const Case cases[] = {
        {"lib:abc/def", "defの操作"},
        {"lib:abc/def/ghi", "def/ghiの操作"},
        {"lib:/abc/def", "defの操作"},
        {"lib://abc/def", "defの操作"},
        {"lib:org.gnome.Nautilus/x.y", "x.yの操作"},
        {"lib:abc", std::nullopt},
        {"lib:abc/", std::nullopt},
        {"lib:", std::nullopt},
        {"lib:/", std::nullopt},
        {"custom:abc/def", std::nullopt},
        {"LIB:abc/def", std::nullopt},
        {" lib:abc/def", std::nullopt},
        {"lib:ABC/def", std::nullopt},
        {"lib:abc/DEF", std::nullopt},
        {"lib:abc/only-here", std::nullopt}, // only the first catalogue of an id is searched
        {"lib:abc/bad", std::nullopt},       // shortcut without an action
        {"lib:nope/def", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ref);
        auto control = catalog.controlForRef(c.ref);
        ASSERT_EQ(control.has_value(), c.title.has_value());
        if (control) {
            EXPECT_EQ(control->title, *c.title);
        }
    }

    // The first shortcut with the id wins; its colour comes from its group; libraryRef is the
    // shortcut's own id; every call makes a new control.
    auto first = catalog.controlForRef("lib:abc/def");
    auto second = catalog.controlForRef("lib:abc/def");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->action->keys, (PadConfig::KeyStroke{0, {PadModifier::control}}));
    EXPECT_EQ(first->color, "#0A84FF");
    EXPECT_EQ(first->libraryRef, "def");
    EXPECT_NE(first->id, second->id);
    EXPECT_EQ(catalog.controlForRef("lib:abc/def/ghi")->color, "#30B0C7");
    EXPECT_EQ(catalog.controlForRef("lib:abc/def/ghi")->libraryRef, "def/ghi");
}

TEST(ShortcutCatalog, SceneHoldsAtMostTheLimitOfPresetsOnAThreeColumnGrid)
{
    std::string marked;
    for (int i = 0; i < 20; ++i)
        marked += (i ? "," : "") + item("p" + std::to_string(i), R"(, "preset": true)");
    marked += "," + item("unmarked", R"(, "rank": 0)");
    Lib lib = decodeLib(R"({"schemaVersion": 1, "app": {"id": "x", "name": {"ja": "エックス", "en": "X"},
                           "bundleIds": ["x", "org.example.X"]}, "shortcuts": [)" + marked + "]}");

    PadConfig::Profile profile = ShortcutCatalog::makeProfile(lib, 15);
    EXPECT_EQ(profile.name, "エックス");
    EXPECT_EQ(profile.apps, (std::vector<std::string>{"x", "org.example.X"}));
    EXPECT_FALSE(profile.icon || profile.color);
    ASSERT_EQ(profile.pages.size(), 1u);
    const auto& page = profile.pages[0];
    EXPECT_EQ(page.name, "1");
    ASSERT_EQ(page.controls.size(), 15u);
    ASSERT_EQ(page.layouts.size(), 1u);
    const auto& layout = page.layouts[0];
    EXPECT_EQ(layout.device, PadConfig::DeviceClass::phonePortrait);
    EXPECT_EQ(layout.columns, 3);
    EXPECT_EQ(layout.rows, 5);
    ASSERT_EQ(layout.placements.size(), 15u);
    for (std::size_t i = 0; i < 15; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(page.controls[i].libraryRef, "p" + std::to_string(i));
        EXPECT_EQ(layout.placements[i].controlId, page.controls[i].id);
        EXPECT_EQ(layout.placements[i].x, static_cast<std::int64_t>(i % 3));
        EXPECT_EQ(layout.placements[i].y, static_cast<std::int64_t>(i / 3));
        EXPECT_FALSE(layout.placements[i].w || layout.placements[i].h);
    }
    EXPECT_EQ(layout.placements[14].x, 2);
    EXPECT_EQ(layout.placements[14].y, 4);

    // Every id is fresh and distinct, also across two scenes of the same catalogue.
    PadConfig::Profile again = ShortcutCatalog::makeProfile(lib, 15);
    std::set<std::string> allIds = {profile.id, page.id, again.id, again.pages[0].id};
    for (const auto* p : {&profile, &again})
        for (const auto& c : p->pages[0].controls)
            allIds.insert(c.id);
    EXPECT_EQ(allIds.size(), 4u + 30u);

    EXPECT_TRUE(ShortcutCatalog::makeProfile(lib, 0).pages[0].controls.empty());
}

TEST(ShortcutCatalog, SceneSkipsShortcutsWithoutAnAction)
{
    Lib lib = decodeLib(catalogue("x", "X",
                                  item("a", R"(, "preset": true)") + "," + item("bad", R"(, "preset": true)", "Fn") +
                                      "," + item("b", R"(, "preset": true, "group": "G")") + "," +
                                      item("c", R"(, "preset": true)") + "," + item("not-marked")));
    PadConfig::Profile profile = ShortcutCatalog::makeProfile(lib, 15);
    EXPECT_TRUE(profile.apps.empty());
    const auto& page = profile.pages[0];
    ASSERT_EQ(page.controls.size(), 3u);
    const std::pair<std::int64_t, std::int64_t> cells[] = {{0, 0}, {1, 0}, {2, 0}};
    const char* refs[] = {"a", "b", "c"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(page.controls[i].libraryRef, refs[i]);
        EXPECT_EQ(page.layouts[0].placements[i].x, cells[i].first);
        EXPECT_EQ(page.layouts[0].placements[i].y, cells[i].second);
    }
    EXPECT_EQ(page.controls[1].color, "#0A84FF");

    // A catalogue of nothing usable still gives a scene, with an empty page.
    Lib useless = decodeLib(catalogue("y", "Y", item("bad", "", "Fn")));
    PadConfig::Profile empty = ShortcutCatalog::makeProfile(useless, 15);
    ASSERT_EQ(empty.pages.size(), 1u);
    EXPECT_TRUE(empty.pages[0].controls.empty());
    ASSERT_EQ(empty.pages[0].layouts.size(), 1u);
    EXPECT_TRUE(empty.pages[0].layouts[0].placements.empty());
}
