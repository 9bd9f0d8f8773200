#include "platform/linux/SettingsMigration.h"
#include "platform/linux/SystemServices.h"

#include "platform/AppInfo.h"
#include "support/MemoryUserDefaults.h"
#include "support/TempAppPaths.h"

#include <gtest/gtest.h>

using namespace corvane;
using test::MemoryUserDefaults;

namespace {

class SettingsMigrationTest : public ::testing::Test {
protected:
    void run(std::string_view identifier = kAppIdentifier)
    {
        migrateFromOldBundleId(
            identifier, current,
            [this]() -> std::unique_ptr<UserDefaults> {
                ++opened;
                if (!former)
                    return nullptr;
                return std::make_unique<MemoryUserDefaults>(*former);
            },
            [this](const std::string& line) { lines.push_back(line); });
    }

    MemoryUserDefaults current;
    std::optional<MemoryUserDefaults> former;
    int opened = 0;
    std::vector<std::string> lines;
};

TEST_F(SettingsMigrationTest, CopiesWhatIsMissingOnceAndLogsTheKeys)
{
    former.emplace();
    former->values = {
        {"showInDock", false},
        {"obsPort", std::int64_t(4456)},
        {"pairedDevices", UserDefaults::Bytes{'[', ']'}},
        {"hostId", std::string("OLD")},
        {"NSWindow Frame CorvaneSettings", std::string("0 0 800 600")},
        {"AppleLanguages", std::string("ja")},
        {"nsLower", std::string("copied: prefixes are case-sensitive")},
    };
    current.values = {{"hostId", std::string("NEW")}};

    run();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(current.values, (std::map<std::string, UserDefaults::Value>{
                                  {"hostId", std::string("NEW")},
                                  {"migratedFromOldBundleId", true},
                                  {"nsLower", std::string("copied: prefixes are case-sensitive")},
                                  {"obsPort", std::int64_t(4456)},
                                  {"pairedDevices", UserDefaults::Bytes{'[', ']'}},
                                  {"showInDock", false},
                              }));
    EXPECT_EQ(lines, std::vector<std::string>{
                         "古い名前（com.ostrel.corvane.receiver）から写しました: nsLower, obsPort, pairedDevices, showInDock"});

    // The second launch reads and writes nothing.
    former->values["later"] = true;
    current.failWrites = true;
    auto before = current.values;
    run();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(current.values, before);
    EXPECT_EQ(lines.size(), 1u);
}

TEST_F(SettingsMigrationTest, NothingToCopyStillSetsTheFlag)
{
    struct Case {
        const char* name;
        std::optional<std::map<std::string, UserDefaults::Value>> formerValues;
    };
    const Case cases[] = {
        {"no former domain", std::nullopt},
        {"empty former domain", std::map<std::string, UserDefaults::Value>{}},
        {"every key skipped",
         std::map<std::string, UserDefaults::Value>{{"obsPort", std::int64_t(1)}, {"NSNavPanel", true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        current.values = {{"obsPort", std::int64_t(4455)}};
        former.reset();
        if (c.formerValues) {
            former.emplace();
            former->values = *c.formerValues;
        }
        lines.clear();
        run();
        EXPECT_EQ(current.values, (std::map<std::string, UserDefaults::Value>{
                                      {"migratedFromOldBundleId", true}, {"obsPort", std::int64_t(4455)}}));
        EXPECT_TRUE(lines.empty());
    }
}

TEST_F(SettingsMigrationTest, TestBuildsAndTheFormerIdentifierNeverMigrate)
{
    former.emplace();
    former->values = {{"obsPort", std::int64_t(4456)}};
    for (std::string_view identifier : {kTestAppIdentifier, kFormerAppIdentifier}) {
        SCOPED_TRACE(std::string(identifier));
        run(identifier);
        run(identifier);
        EXPECT_TRUE(current.values.empty());
        EXPECT_EQ(opened, 0);
        EXPECT_TRUE(lines.empty());
    }
}

TEST_F(SettingsMigrationTest, ValuesOfEveryKindAreCopiedAndNeverOverwritten)
{
    using Other = UserDefaults::Other;
    const Json list = Json::array({"a", 1});
    const Json dictionary = Json{{"x", Json::array({true})}};
    former.emplace();
    former->values = {
        {"recentHosts", Other{list}},
        {"windowState", Other{dictionary}},
        {"ratio", Other{2.5}},
        {"toolboxCustom", std::string("former text")},
        {"obsPort", Other{4456.5}},
    };
    // Current values of the kinds the typed readers cannot give stand all the same.
    current.values = {
        {"toolboxCustom", Other{Json::array({"kept"})}},
        {"obsPort", Other{Json::object()}},
    };
    run();
    EXPECT_EQ(current.values, (std::map<std::string, UserDefaults::Value>{
                                  {"migratedFromOldBundleId", true},
                                  {"obsPort", Other{Json::object()}},
                                  {"ratio", Other{2.5}},
                                  {"recentHosts", Other{list}},
                                  {"toolboxCustom", Other{Json::array({"kept"})}},
                                  {"windowState", Other{dictionary}},
                              }));
    EXPECT_EQ(lines, std::vector<std::string>{
                         "古い名前（com.ostrel.corvane.receiver）から写しました: ratio, recentHosts, windowState"});
}

TEST_F(SettingsMigrationTest, FlagSetToFalseStillRuns)
{
    former.emplace();
    former->values = {{"obsEnabled", false}};
    current.values = {{"migratedFromOldBundleId", false}};
    run();
    EXPECT_EQ(current.boolValue("obsEnabled"), false);
    EXPECT_EQ(current.boolValue("migratedFromOldBundleId"), true);
}

// The same against the user-defaults files.
TEST(SettingsMigrationFiles, CopiesBetweenTheIdentifiersFiles)
{
    test::TempAppPaths paths;
    ASSERT_TRUE(openUserDefaults(paths, kFormerAppIdentifier)->set("obsPort", std::int64_t(4456)));
    ASSERT_TRUE(openUserDefaults(paths, kFormerAppIdentifier)->set("toolboxCustom", UserDefaults::Bytes{'{', '}'}));
    const UserDefaults::Value list = UserDefaults::Other{Json::array({1.5, "two"})};
    ASSERT_TRUE(openUserDefaults(paths, kFormerAppIdentifier)->set("recent", list));
    ASSERT_TRUE(openUserDefaults(paths, kFormerAppIdentifier)->set("scale", UserDefaults::Other{0.75}));
    // A value the current file holds in a form of its own is seen and kept.
    ASSERT_TRUE(openUserDefaults(paths, kAppIdentifier)->set("scale", UserDefaults::Other{Json{{"x", 2}}}));
    auto current = openUserDefaults(paths, kAppIdentifier);
    migrateFromOldBundleId(kAppIdentifier, *current, paths);

    auto reread = openUserDefaults(paths, kAppIdentifier);
    EXPECT_EQ(reread->intValue("obsPort"), 4456);
    EXPECT_EQ(reread->bytesValue("toolboxCustom"), (UserDefaults::Bytes{'{', '}'}));
    EXPECT_EQ(reread->value("recent"), list);
    EXPECT_EQ(reread->value("scale"), UserDefaults::Value(UserDefaults::Other{Json{{"x", 2}}}));
    EXPECT_EQ(reread->boolValue("migratedFromOldBundleId"), true);
    // The former file is only read.
    EXPECT_EQ(openStoredUserDefaults(paths, kFormerAppIdentifier)->keys(),
              (std::vector<std::string>{"obsPort", "recent", "scale", "toolboxCustom"}));
}

} // namespace
