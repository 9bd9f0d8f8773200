#include "model/Caption.h"
#include "model/Graphemes.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

TEST(Caption, WrapsWholeCharacters)
{
    const std::string flag = "🇯🇵";
    const std::string family = "👨\u200D👩\u200D👧";
    const std::string eAcute = "e\u0301";
    const std::string thumbs = "👍🏽";
    struct Case {
        std::string in;
        int width;
        std::string out;
    };
    const Case cases[] = {
        {"abcdefghijkl", 5, "abcde\nfghij\nkl"},
        {"abcde", 5, "abcde"},
        {"abcdef", 5, "abcde\nf"},
        {"", 5, ""},
        {"ab\n\ncd", 5, "ab\n\ncd"},
        {"abcdefg\nhi\n", 5, "abcde\nfg\nhi\n"},
        {"\n", 5, "\n"},
        {flag + flag + flag + flag + flag + flag, 5, flag + flag + flag + flag + flag + "\n" + flag},
        {"a" + eAcute + eAcute + eAcute + eAcute + "b", 5, "a" + eAcute + eAcute + eAcute + eAcute + "\nb"},
        {family + thumbs + "abcd", 5, family + thumbs + "abc\nd"},
        {"abcd\r\nefgh", 5, "abcd\r\n\nefgh"}, // CR LF is one character and does not split
        {"音量プリセット", 5, "音量プリセ\nット"},
        {"abc", 1, "a\nb\nc"},
        {"abc", 0, "a\nb\nc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wrapLabel(c.in, c.width), c.out) << c.in << " / " << c.width;
}

TEST(Caption, CountsCharacters)
{
    EXPECT_EQ(graphemes::count("🇯🇵👨\u200D👩\u200D👧e\u0301\r\nx"), 5u);
    EXPECT_EQ(graphemes::split("a🇯🇵"), (std::vector<std::string>{"a", "🇯🇵"}));
    EXPECT_EQ(graphemes::count(""), 0u);
    EXPECT_EQ(graphemes::split("a\xFF"), (std::vector<std::string>{"a", "\uFFFD"}));
}

TEST(Graphemes, PrefixKeepsWholeCharactersWithinTheBytes)
{
    struct Case {
        std::string text;
        std::size_t maxBytes;
        std::string out;
    };
    const Case cases[] = {
        {"abc", 3, "abc"},
        {"abcd", 3, "abc"},
        {"aあ", 3, "a"},                      // あ is three bytes: it would end at byte 4
        {"aあ", 4, "aあ"},
        {"a🇯🇵b", 5, "a"},                     // a flag is eight bytes, never halved
        {"a🇯🇵b", 9, "a🇯🇵"},
        {"ae\u0301x", 3, "a"},                // e with its accent is one character
        {"ae\u0301x", 4, "ae\u0301"},
        {"", 0, ""},
        {"x", 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(graphemes::prefix(c.text, c.maxBytes), c.out) << c.text << " / " << c.maxBytes;
}

TEST(Caption, AddsThePercentOfAVolumePreset)
{
    PadConfig::Control preset("V");
    preset.title = "音量プリセット";
    preset.action = PadConfig::Action{};
    preset.action->kind = PadConfig::ActionKind::system;
    preset.action->percent = 30;
    EXPECT_EQ(tileCaption(preset), "音量プリセ\nット\n30%");

    preset.title = "";
    EXPECT_EQ(tileCaption(preset), "30%");

    preset.title = "音量プリセット";
    preset.action->kind = PadConfig::ActionKind::shortcut;
    EXPECT_EQ(tileCaption(preset), "音量プリセ\nット");

    preset.action->kind = PadConfig::ActionKind::system;
    preset.action->percent.reset();
    preset.action->system = PadConfig::SystemKey::mute;
    EXPECT_EQ(tileCaption(preset), "音量プリセ\nット");

    preset.action.reset();
    preset.title = "Copy";
    EXPECT_EQ(tileCaption(preset), "Copy");
}

} // namespace
