/*
 * Exercises the store of user-made tools and hidden ids against an in-memory settings store and a
 * clock set by hand. Opening reads one JSON document; an unreadable one is copied to a
 * time-stamped side key and the store starts empty. Edits change the tools and hidden ids in
 * memory, write the whole document back and emit a signal. Tests therefore seed the settings
 * before opening, then look at the object, the stored bytes and the log. Reopening from copied
 * settings shows what was really saved.
 */
#include "toolbox/ToolboxCustom.h"

#include "support/ManualWallClock.h"
#include "support/MemoryUserDefaults.h"
#include "toolbox/Palette.h"

#include <QDateTime>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <set>

using namespace corvane;
using corvane::test::ManualWallClock;
using corvane::test::MemoryUserDefaults;

namespace {

UserDefaults::Bytes bytes(std::string_view text)
{
    return UserDefaults::Bytes(text.begin(), text.end());
}

// std::get throws if the value is not of the bytes type, so reading through this helper also
// checks that the document was stored as data and not as text.
std::string text(const UserDefaults::Value& value)
{
    const auto& b = std::get<UserDefaults::Bytes>(value);
    return std::string(b.begin(), b.end());
}

PadConfig::Control button(const std::string& title)
{
    PadConfig::Control c;
    c.title = title;
    return c;
}

// Bundles what a ToolboxCustom works with. It must outlive the object from open(), whose log
// callback holds a pointer to this Store.
struct Store {
    MemoryUserDefaults defaults;
    // 2026-03-04 05:06:07 in local time, as side keys are stamped.
    ManualWallClock clock{std::chrono::system_clock::time_point(std::chrono::milliseconds(
        QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::LocalTime).toMSecsSinceEpoch()))};
    std::vector<std::string> log;

    // Loading happens during construction, so values a test wants to be read must be in defaults
    // before this call.
    ToolboxCustom open()
    {
        return ToolboxCustom(defaults, clock, [this](const std::string& line) { log.push_back(line); });
    }
    // Throws when nothing has been saved under the main key.
    std::string stored() const { return text(defaults.values.at(ToolboxCustom::kKey)); }
};

const char* const kToolJson = R"({"id":"T1","section":"マイツール","control":{"id":"C1","kind":"button","title":"挨拶"}})";

} // namespace

// The saved text is compared exactly: object keys come out in alphabetical order, tools keep their
// order, the duplicate "a" collapses, and both the null "replaces" and the unknown "extra" vanish.
TEST(ToolboxCustom, LoadsHiddenAsASetAndSavesItSorted)
{
    Store s;
    s.defaults.values[ToolboxCustom::kKey] = bytes(std::string(R"({"tools":[)") + kToolJson
        + R"(,{"id":"T2","section":"OBS","control":{"id":"C2","kind":"button","title":"x"},"replaces":null,"extra":1}],
            "hidden":["b","a","a"]})");
    auto store = s.open();
    EXPECT_EQ(store.hidden(), (std::set<std::string>{"a", "b"}));
    ASSERT_EQ(store.tools().size(), 2u);
    EXPECT_EQ(store.tools()[0].id, "T1");
    EXPECT_EQ(store.tools()[0].control.title, "挨拶");
    EXPECT_FALSE(store.tools()[1].replaces);
    EXPECT_TRUE(s.log.empty());

    ASSERT_TRUE(store.save());
    EXPECT_EQ(s.stored(),
        R"({"hidden":["a","b"],"tools":[{"control":{"id":"C1","kind":"button","title":"挨拶"},"id":"T1","section":"マイツール"},)"
        R"({"control":{"id":"C2","kind":"button","title":"x"},"id":"T2","section":"OBS"}]})");
}

TEST(ToolboxCustom, NothingStoredStartsEmptyWithoutALogLine)
{
    Store s;
    auto store = s.open();
    EXPECT_TRUE(store.tools().empty());
    EXPECT_TRUE(store.hidden().empty());
    EXPECT_TRUE(s.log.empty());
    // Opening alone must not write anything.
    EXPECT_TRUE(s.defaults.values.empty());
}

// Loading is all or nothing: one bad part, such as a tool without an id or a number among the
// hidden ids, rejects the whole document, including its valid tools.
TEST(ToolboxCustom, UnreadableDocumentsAreKeptAsideByteForByte)
{
    // A folder in a folder ... 70 levels down: nested deeper than 64 levels.
    std::string control = R"({"id":"L","kind":"button","title":"leaf"})";
    // Each turn adds an object and an array, so the limit is passed whether folders or brackets
    // are counted.
    for (int i = 0; i < 70; ++i)
        control = R"({"id":"F","kind":"folder","title":"f","children":[)" + control + "]}";
    const std::string deep = R"({"tools":[{"id":"T","section":"S","control":)" + control + R"(}],"hidden":[]})";

    const std::vector<UserDefaults::Value> cases = {
        bytes("not json \xff\x01"),
        bytes(std::string(R"({"tools":[)") + kToolJson + "]}"),                       // no "hidden"
        bytes(R"({"tools":[{"section":"S","control":{"id":"C","kind":"button","title":""}}],"hidden":[]})"), // no id
        bytes(R"({"tools":[],"hidden":[1]})"),
        bytes(deep),
        std::string(R"({"tools":[],"hidden":[]})"), // stored as text, not as data
        std::int64_t{7},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // A fresh Store for each case, since the clock stands still and a second case would find
        // the side key taken.
        Store s;
        s.defaults.values[ToolboxCustom::kKey] = cases[i];
        auto store = s.open();
        EXPECT_TRUE(store.tools().empty());
        EXPECT_TRUE(store.hidden().empty());
        const std::string side = "toolboxCustom.unreadable-20260304-050607";
        ASSERT_TRUE(s.defaults.values.count(side));
        // Comparing the variants compares the type as well: the text stays text and the integer
        // stays an integer.
        EXPECT_EQ(s.defaults.values.at(side), cases[i]);
        ASSERT_EQ(s.log.size(), 1u);
        EXPECT_NE(s.log[0].find(side), std::string::npos) << s.log[0];

        // Later saves write the main key and leave the side key alone.
        EXPECT_TRUE(store.upsert(button("新"), "マイツール"));
        EXPECT_TRUE(store.hide("volUp"));
        EXPECT_EQ(s.defaults.values.at(side), cases[i]);
        EXPECT_EQ(store.tools().size(), 1u);
        // stored() would throw for the text and integer cases if the old value were still under
        // the main key.
        EXPECT_NE(s.stored().find("新"), std::string::npos);
    }
}

// A side key that exists is never overwritten; the new document goes under the same name with "-2"
// added.
TEST(ToolboxCustom, ASecondUnreadableDocumentInTheSameSecondGetsItsOwnSideKey)
{
    Store s;
    s.defaults.values["toolboxCustom.unreadable-20260304-050607"] = bytes("older");
    s.defaults.values[ToolboxCustom::kKey] = bytes("newer");
    auto store = s.open();
    EXPECT_EQ(text(s.defaults.values.at("toolboxCustom.unreadable-20260304-050607")), "older");
    EXPECT_EQ(text(s.defaults.values.at("toolboxCustom.unreadable-20260304-050607-2")), "newer");
}

// When the copy fails, loading leaves the main key as it was, so the only copy of the user's data
// survives. The store still opens empty and logs one line.
TEST(ToolboxCustom, AnUnreadableDocumentThatCannotBeKeptAsideStaysWhereItIs)
{
    Store s;
    s.defaults.values[ToolboxCustom::kKey] = bytes("{");
    s.defaults.failWrites = true;
    auto store = s.open();
    EXPECT_TRUE(store.tools().empty());
    EXPECT_EQ(s.stored(), "{");
    ASSERT_EQ(s.log.size(), 1u);
    EXPECT_NE(s.log[0].find("残せませんでした"), std::string::npos) << s.log[0];
}

// A failed write returns false but does not roll back the edit, so a later save() can still store
// it.
TEST(ToolboxCustom, SaveReportsWhetherTheDefaultsTookTheWrite)
{
    Store s;
    auto store = s.open();
    s.defaults.failWrites = true;
    EXPECT_FALSE(store.upsert(button("a"), "マイツール"));
    EXPECT_FALSE(store.save());
    EXPECT_EQ(store.tools().size(), 1u); // kept in memory
    s.defaults.failWrites = false;
    EXPECT_TRUE(store.save());
}

TEST(ToolboxCustom, UpsertByIdMovesAndStopsReplacingInAnotherSection)
{
    Store s;
    auto store = s.open();
    store.upsert(button("v1"), "Mac の基本", std::string("volUp"));
    ASSERT_EQ(store.tools().size(), 1u);
    // A copy, not a reference, because the next upsert changes the list.
    const std::string id = store.tools()[0].id;
    EXPECT_TRUE(store.replacement("volUp", "Mac の基本"));

    // The id finds the tool, and the new section makes it drop what it replaced even though volUp
    // is passed again.
    store.upsert(button("v2"), "マイツール", std::string("volUp"), id);
    ASSERT_EQ(store.tools().size(), 1u);
    EXPECT_EQ(store.tools()[0].id, id);
    EXPECT_EQ(store.tools()[0].section, "マイツール");
    EXPECT_FALSE(store.tools()[0].replaces);
    EXPECT_EQ(store.tools()[0].control.title, "v2");
    EXPECT_FALSE(store.replacement("volUp", "Mac の基本"));
    EXPECT_EQ(store.toolsInSection("マイツール").size(), 1u);

    // The same section keeps what it replaces.
    store.upsert(button("r"), "OBS", std::string("obsRec"));
    const std::string obsId = store.tools()[1].id;
    // Passing no replaced id is not a request to clear it: with the section unchanged, obsRec
    // stays.
    store.upsert(button("r2"), "OBS", std::nullopt, obsId);
    EXPECT_EQ(store.tools()[1].replaces, "obsRec");
    EXPECT_EQ(store.tools()[1].control.title, "r2");
}

// Matching goes by id first, then by replaced id within the same section, and otherwise a new tool
// is appended.
TEST(ToolboxCustom, UpsertReplacesByReplacesOrAppends)
{
    Store s;
    auto store = s.open();
    store.upsert(button("first"), "OBS", std::string("obsRec"));
    store.upsert(button("second"), "OBS", std::string("obsRec"));
    ASSERT_EQ(store.tools().size(), 1u);
    EXPECT_EQ(store.tools()[0].control.title, "second");

    // Same replaces, other section: a tool of its own.
    store.upsert(button("elsewhere"), "マイツール", std::string("obsRec"));
    EXPECT_EQ(store.tools().size(), 2u);

    // An id no tool has is not reused.
    store.upsert(button("new"), "マイツール", std::nullopt, std::string("NOPE"));
    ASSERT_EQ(store.tools().size(), 3u);
    EXPECT_NE(store.tools()[2].id, "NOPE");
    // 36 characters is a UUID without braces: 32 hex digits and four hyphens.
    EXPECT_EQ(store.tools()[2].id.size(), 36u);
    EXPECT_FALSE(store.tools()[2].replaces);

    // Everything reached the defaults and reads back the same.
    Store again;
    again.defaults.values = s.defaults.values;
    EXPECT_EQ(again.open().tools(), store.tools());
}

TEST(ToolboxCustom, ControlForRefGivesFreshIdsAllTheWayDown)
{
    Store s;
    auto store = s.open();
    PadConfig::Control folder = Palette::folderControl();
    PadConfig::Control inner = Palette::folderControl();
    PadConfig::Control child = button("子");
    child.libraryRef = "copy";
    // push_back copies, so the child must be in inner before inner goes into folder.
    inner.children->push_back(child);
    folder.children->push_back(inner);
    folder.children->push_back(button("二"));
    store.upsert(folder, "マイツール");
    const std::string ref = "custom:" + store.tools()[0].id;

    auto a = store.controlForRef(ref), b = store.controlForRef(ref);
    ASSERT_TRUE(a && b);
    std::set<std::string> ids;
    std::size_t count = 0;
    // A std::function, so that the lambda can call itself. A control without children counts as
    // having an empty list.
    std::function<void(const PadConfig::Control&)> collect = [&](const PadConfig::Control& c) {
        ids.insert(c.id);
        ++count;
        for (const auto& k : c.children.value_or(std::vector<PadConfig::Control>{}))
            collect(k);
    };
    collect(folder);
    collect(*a);
    collect(*b);
    // Each tree has four controls, so the three trees must give 12 different ids. This needs a
    // default-made Control to get an id of its own, too.
    EXPECT_EQ(ids.size(), count); // the stored tool, and two drops: no id twice
    EXPECT_EQ((*a->children)[0].children->at(0).libraryRef, "copy");
    EXPECT_EQ((*a->children)[0].children->at(0).title, "子");
    EXPECT_EQ(a->title, "フォルダ");

    // An empty id, an unknown id, another prefix and a prefix in the wrong case give nothing; so
    // does a bare id without its prefix, checked after the loop.
    for (const char* bad : {"custom:", "custom:NOPE", "lib:app/x", "Custom:x"})
        EXPECT_FALSE(store.controlForRef(bad)) << bad;
    EXPECT_FALSE(store.controlForRef(store.tools()[0].id));
}

// A tool in the section is enough, even with an empty id list. A hidden id counts only if the
// caller's list contains it, as the last two checks show with midiNote.
TEST(ToolboxCustom, SectionsCountAsCustomisedByToolsOrHiddenIds)
{
    Store s;
    auto store = s.open();
    EXPECT_FALSE(store.isCustomised("OBS", {"obsRec", "obsPause"}));
    store.upsert(button("r"), "OBS", std::string("obsRec"));
    EXPECT_TRUE(store.isCustomised("OBS", {}));
    EXPECT_TRUE(store.toolsInSection("OBS").empty()); // a replacing tool is not listed after the section
    EXPECT_FALSE(store.isCustomised("MIDI（DAW で MIDI Learn して使う）", {"midiNote"}));
    store.hide("midiNote");
    EXPECT_TRUE(store.isCustomised("MIDI（DAW で MIDI Learn して使う）", {"midiFader", "midiNote"}));
    EXPECT_FALSE(store.isCustomised("MIDI（DAW で MIDI Learn して使う）", {"midiFader"}));
}

TEST(ToolboxCustom, DirectEditsSaveAndTellObservers)
{
    Store s;
    auto store = s.open();
    QSignalSpy spy(&store, &ToolboxCustom::changed);

    store.append(ToolboxCustom::Tool{"A", "マイツール", button("a"), std::nullopt});
    store.append(ToolboxCustom::Tool{"B", "OBS", button("b"), std::string("obsMic")});
    store.append(ToolboxCustom::Tool{"C", "OBS", button("c"), std::nullopt});
    store.hide("obsRec");
    store.hide("lib:app/x");
    // Three appends and two hides: one signal for each call.
    EXPECT_EQ(spy.count(), 5);

    Store reread;
    reread.defaults.values = s.defaults.values;
    // No save() was called, so the edits must have written themselves.
    EXPECT_EQ(reread.open().tools().size(), 3u);

    store.removeTool("A");
    // Takes out B, which replaces a built-in item, as well as C.
    store.removeSection("OBS");
    // Unknown ids are ignored, and the whole list gives one signal. "lib:app/x" is not listed and
    // stays hidden.
    store.unhide({"obsRec", "never-hidden"});
    EXPECT_EQ(spy.count(), 8);
    EXPECT_TRUE(store.tools().empty());
    EXPECT_EQ(store.hidden(), (std::set<std::string>{"lib:app/x"}));
    // Empty lists are still written, since a document without "hidden" would be rejected on the
    // next load.
    EXPECT_EQ(s.stored(), R"({"hidden":["lib:app/x"],"tools":[]})");

    store.upsert(button("u"), "マイツール");
    EXPECT_EQ(spy.count(), 9);
}
