#include "platform/linux/PreferredLanguages.h"
#include "platform/linux/SystemServices.h"
#include "platform/linux/XdgPaths.h"

#include <gtest/gtest.h>

#include <map>

using namespace corvane;

namespace {

TEST(XdgPaths, FoldersFollowTheBaseDirectoryVariables)
{
    struct Case {
        std::map<std::string, std::string> env;
        std::string config, log, defaults, data;
    };
    const Case cases[] = {
        {{{"HOME", "/home/u"}},
         "/home/u/.config/CorvaneReceiver", "/home/u/.local/state/CorvaneReceiver", "/home/u/.config",
         "/home/u/.local/share"},
        {{{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/cfg/"}, {"XDG_STATE_HOME", "/st"}, {"XDG_DATA_HOME", "/d"}},
         "/cfg/CorvaneReceiver", "/st/CorvaneReceiver", "/cfg", "/d"},
        // Relative or empty values are ignored.
        {{{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "rel"}, {"XDG_STATE_HOME", ""}, {"XDG_DATA_HOME", "d"}},
         "/home/u/.config/CorvaneReceiver", "/home/u/.local/state/CorvaneReceiver", "/home/u/.config",
         "/home/u/.local/share"},
    };
    for (const auto& c : cases) {
        XdgPaths paths([&c](const char* name) -> std::optional<std::string> {
            auto it = c.env.find(name);
            return it == c.env.end() ? std::nullopt : std::optional<std::string>(it->second);
        });
        SCOPED_TRACE(c.config);
        EXPECT_EQ(paths.configFolder(), c.config);
        EXPECT_EQ(paths.logFolder(), c.log);
        EXPECT_EQ(paths.defaultsFolder(), c.defaults);
        EXPECT_EQ(paths.dataHome(), c.data);
        EXPECT_EQ(paths.configFile(), c.config + "/config.json");
        EXPECT_EQ(paths.logFile(), c.log + "/CorvaneReceiver.log");
    }
}

TEST(PreferredLanguages, LanguageVariableFirstThenTheLocale)
{
    struct Case {
        std::string language;
        std::string messages;
        std::vector<std::string> ui;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"ja_JP.UTF-8:en", "", {"fr-FR", "fr", "en"}, {"ja-JP", "en", "fr-FR", "fr"}},
        {"", "", {"en-US", "en"}, {"en-US", "en"}},
        {"", "C.UTF-8", {"C"}, {}},
        {"C:POSIX::", "POSIX", {}, {}},
        // Modifiers stay: they choose translations such as Name[sr@latin].
        {"de_DE@euro", "", {"ja-JP"}, {"de-DE@euro", "ja-JP"}},
        {"", "sr_RS.UTF-8@latin", {"sr-RS", "sr"}, {"sr-RS@latin", "sr-RS", "sr"}},
        {"fr", "ja_JP.UTF-8", {"ja-JP"}, {"fr", "ja-JP"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language + " / " + c.messages);
        EXPECT_EQ(preferredLanguagesFrom(c.language, c.messages, c.ui), c.expected);
    }
}

} // namespace
