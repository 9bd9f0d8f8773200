/*
 * Pins down how an action maps to the tag of its editor row and how a tag maps back to a fresh
 * action, along with the parsing behind percent and wait values. kindTag and defaultAction are
 * checked as inverses over kindRows(), so a new row has to satisfy both directions. Some kinds
 * split into several rows by a second field: url separates file from web, quit separates openApp
 * from quitApp, and a set mouse outranks system and percent. The tests share no state; actions
 * come from make() or defaultAction(), and a test then changes just the fields it is about.
 */
#include "toolbox/ActionRules.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using namespace actionRules;
using Action = PadConfig::Action;
using Kind = PadConfig::ActionKind;

Action make(Kind kind)
{
    Action a;
    a.kind = kind;
    return a;
}

TEST(ActionRules, KindTagTable)
{
    struct Case {
        const char* what;
        std::optional<Action> action;
        const char* tag;
    };
    auto url = [](std::optional<std::string> u) {
        Action a = make(Kind::openURL);
        a.url = std::move(u);
        return a;
    };
    auto app = [](std::optional<bool> quit) {
        Action a = make(Kind::openApp);
        a.quit = quit;
        return a;
    };
    // Three second choices are set at once to fix their precedence: the mouse operation wins, so
    // "mouse" is expected although a key and a percent are present.
    Action scroll = make(Kind::system);
    scroll.mouse = PadConfig::MouseOp::scrollUp;
    scroll.system = PadConfig::SystemKey::mute;
    scroll.percent = 20;
    Action preset = make(Kind::system);
    preset.percent = 40;
    // Presence of the mouse field decides, not its value, so an unrecognised operation still reads
    // as "mouse" instead of dropping back to "system".
    Action unknownMouse = make(Kind::system);
    unknownMouse.mouse = PadConfig::MouseOp::unknown;
    const std::vector<Case> cases{
        {"no action", std::nullopt, "none"},
        {"shortcut", make(Kind::shortcut), "shortcut"},
        {"hold", make(Kind::hold), "hold"},
        {"toggle", make(Kind::toggle), "toggle"},
        {"text", make(Kind::text), "text"},
        {"macro", make(Kind::macro), "macro"},
        {"obs", make(Kind::obs), "obs"},
        {"midi", make(Kind::midiCC), "midiCC"},
        {"unknown kind", make(Kind::unknown), "unknown"},
        {"file url", url("file:///home/u/a.txt"), "file"},
        {"upper-case FILE:", url("FILE:///home/u/a.txt"), "openURL"},
        {"https", url("https://example.org"), "openURL"},
        {"url absent", url(std::nullopt), "openURL"},
        {"url empty", url(""), "file"},
        {"quit absent", app(std::nullopt), "openApp"},
        {"quit false", app(false), "openApp"},
        {"quit true", app(true), "quitApp"},
        {"scroll with key and percent", scroll, "mouse"},
        {"unknown mouse value", unknownMouse, "mouse"},
        {"volume preset", preset, "system"},
        {"bare system", make(Kind::system), "system"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kindTag(c.action), c.tag) << c.what;
}

TEST(ActionRules, EveryRowsDefaultActionReadsAsItsRow)
{
    // Stops the test when a row is added or removed, because the checks per tag further down are
    // written out by hand.
    ASSERT_EQ(kindRows().size(), 13u);
    for (const auto& row : kindRows()) {
        auto fresh = defaultAction(row.tag);
        ASSERT_TRUE(fresh.has_value()) << row.tag;
        EXPECT_EQ(kindTag(fresh), row.tag);
        // A fresh action carries nothing the user has not chosen or does not see chosen.
        EXPECT_FALSE(fresh->keys || fresh->keys2 || fresh->app || fresh->text || fresh->steps || fresh->percent)
            << row.tag;
    }
    // What the editors show first is stored: the first key, operation and MIDI record.
    EXPECT_EQ(defaultAction("system")->system, PadConfig::SystemKey::volumeUp);
    EXPECT_EQ(systemKeyTag(*defaultAction("system")), systemKeyRows().front().tag);
    EXPECT_EQ(defaultAction("obs")->obs, (OBSCommand{OBSCommand::Op::toggleRecord, std::nullopt}));
    EXPECT_EQ(defaultAction("midiCC")->midi, (PadConfig::MidiCC{1, 1, 127, std::nullopt, std::nullopt}));
    EXPECT_EQ(formOf(*defaultAction("midiCC")), Form::midi);
    for (const char* tag : {"shortcut", "hold", "toggle", "openApp", "text", "macro"}) {
        const auto fresh = defaultAction(tag);
        EXPECT_FALSE(fresh->system || fresh->obs || fresh->midi || fresh->mouse || fresh->url) << tag;
    }
    EXPECT_EQ(defaultAction("openURL")->url, "https://");
    EXPECT_EQ(defaultAction("file")->url, "");
    EXPECT_EQ(defaultAction("quitApp")->quit, true);
    EXPECT_EQ(defaultAction("mouse")->mouse, PadConfig::MouseOp::leftClick);
    // A valid tag can give no action: "none" yields nullopt just as a wrongly cased or made-up tag
    // does, so the result alone does not tell a caller which it was.
    EXPECT_FALSE(defaultAction("none"));
    EXPECT_FALSE(defaultAction("Shortcut"));
    EXPECT_FALSE(defaultAction("bogus"));
    // Unlike "bogus", the tag "unknown" does yield an action.
    EXPECT_EQ(defaultAction("unknown")->kind, Kind::unknown);
    EXPECT_EQ(kindTag(defaultAction("none")), "none");
}

TEST(ActionRules, SystemKeyTagAndItsApplication)
{
    Action a = make(Kind::system);
    EXPECT_EQ(systemKeyTag(a), "volumeUp"); // shown, not stored
    EXPECT_FALSE(a.system);

    // Key and percent exclude each other. Picking a key clears percent and picking "preVol" clears
    // the key, so the tag read back matches the last choice.
    applySystemKeyTag(a, "mute", 0.5);
    EXPECT_EQ(a.system, PadConfig::SystemKey::mute);
    EXPECT_FALSE(a.percent);

    applySystemKeyTag(a, "preVol", 0.456);
    EXPECT_EQ(a.percent, 46);
    EXPECT_FALSE(a.system);
    EXPECT_EQ(systemKeyTag(a), "preVol");

    applySystemKeyTag(a, "preVol", 0.9); // a preset already there stays
    EXPECT_EQ(a.percent, 46);

    applySystemKeyTag(a, "volumeDown", 0.9);
    EXPECT_EQ(a.system, PadConfig::SystemKey::volumeDown);
    EXPECT_FALSE(a.percent);
    EXPECT_EQ(a.kind, Kind::system);

    // Without a volume to start from, the preset falls back to 30. The step to "volumeDown" had
    // cleared the old 46, so there is no earlier preset to keep.
    applySystemKeyTag(a, "preVol", std::nullopt);
    EXPECT_EQ(a.percent, 30);

    Action unknownKey = make(Kind::system);
    unknownKey.system = PadConfig::SystemKey::unknown;
    EXPECT_EQ(systemKeyTag(unknownKey), "unknown");
}

TEST(ActionRules, PercentRoundsHalvesAwayAndClamps)
{
    EXPECT_EQ(percentFromVolume(0.456), 46);
    EXPECT_EQ(percentFromVolume(0.455), 46); // 45.5 rounds away from zero
    EXPECT_EQ(percentFromVolume(0.0), 0);
    EXPECT_EQ(percentFromVolume(1.7), 100);
    EXPECT_EQ(clampPercent(33.5), 34);
    EXPECT_EQ(clampPercent(-0.4), 0);
    // Far beyond any integer type: the bound has to apply before the conversion, since converting
    // an out-of-range double to an integer is undefined in C++.
    EXPECT_EQ(clampPercent(1e300), 100);
    EXPECT_EQ(shownPercent(-7), 0);
    EXPECT_EQ(shownPercent(9'000'000'000), 100);

    const QLocale c = QLocale::c();
    const QLocale german(QLocale::German, QLocale::Germany);
    struct Case {
        QString text;
        QLocale locale;
        std::optional<std::int64_t> percent;
    };
    // Out-of-range numbers are clamped, but text that is no finite number gives nullopt: "150"
    // becomes 100, while "1e999" overflows a double and is refused. U+2212, the typographic minus,
    // works like "-", and the decimal sign follows the locale.
    const std::vector<Case> cases{
        {"150", c, 100},
        {"-5", c, 0},
        {"\u22125", c, 0},
        {"33.5", c, 34},
        {" 42 ", c, 42},
        {"33,5", german, 34},
        {"abc", c, std::nullopt},
        {"", c, std::nullopt},
        {"1e999", c, std::nullopt},
    };
    for (const auto& k : cases)
        EXPECT_EQ(readPercent(k.text, k.locale), k.percent) << k.text.toStdString();
}

TEST(ActionRules, WaitsAreWholeMillisecondsWithinRange)
{
    const QLocale c = QLocale::c();
    EXPECT_EQ(readWait("0", c), 0);
    EXPECT_EQ(readWait("250", c), 250);
    EXPECT_EQ(readWait("2147483647", c), 2147483647);
    EXPECT_EQ(readWait("1,000", QLocale(QLocale::English, QLocale::UnitedStates)), 1000);
    // One past the largest 32-bit signed value. Unlike percents, waits out of range are refused
    // rather than clamped, and so are fractions.
    EXPECT_FALSE(readWait("2147483648", c));
    EXPECT_FALSE(readWait("-5", c));
    EXPECT_FALSE(readWait("x", c));
    EXPECT_FALSE(readWait("", c));
    EXPECT_FALSE(readWait("12.5", c));
}

TEST(ActionRules, FormFollowsTheStoredKindAndSecondChoice)
{
    Action web = make(Kind::openURL);
    EXPECT_EQ(formOf(web), Form::web);
    // An empty url switches the form to file, in step with kindTag, while the absent url above
    // shows the web form.
    web.url = "";
    EXPECT_EQ(formOf(web), Form::file);
    Action midi = make(Kind::midiCC);
    EXPECT_EQ(formOf(midi), Form::midi);
    // The MCU form needs mcu to be true; a missing MIDI record and a stored false both show the
    // plain MIDI form.
    midi.midi = PadConfig::MidiCC{1, 94, std::nullopt, std::nullopt, false};
    EXPECT_EQ(formOf(midi), Form::midi);
    midi.midi->mcu = true;
    EXPECT_EQ(formOf(midi), Form::mcu);
    EXPECT_EQ(formOf(make(Kind::hold)), formOf(make(Kind::shortcut)));
    EXPECT_EQ(formOf(*defaultAction("mouse")), Form::mouse);
    EXPECT_EQ(formOf(make(Kind::unknown)), Form::unknown);
}

} // namespace
} // namespace corvane
