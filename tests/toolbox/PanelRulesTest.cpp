/*
 * Checks the rules behind the control inspector: the category title of a control, size labels and
 * tags, what a fader or knob drives, edits to its target, and the geometry for cropping a picture.
 * The controls under test mostly come from short JSON texts that are decoded by a helper. The knob
 * functions change a control in place, whereas the target functions take an optional target and
 * return a new one, so their results are chained from step to step.
 */
#include "toolbox/ControlCategory.h"
#include "toolbox/CropGeometry.h"
#include "toolbox/PanelRules.h"
#include "toolbox/KnobFunction.h"
#include "toolbox/TargetChange.h"

#include "model/Json.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// Decodes a control from JSON and supplies a fixed id and an empty title where they are missing,
// so the rows can state just the fields they are about. Values given in the text are kept.
PadConfig::Control control(const char* json)
{
    Json j = Json::parse(json);
    if (!j.contains("id"))
        j["id"] = "c";
    if (!j.contains("title"))
        j["title"] = "";
    return PadConfig::Control::decode(j);
}

// A control as JSON and the category title expected for it.
struct CategoryRow {
    const char* control;
    const char* category;
};

// Where several conditions fit, the rows fix which one wins. A toggle is ON/OFF whatever its
// action, a mouse operation goes before a percentage, and mcu goes before note. A control of
// unknown kind is still judged by its action.
TEST(ControlCategory, EveryKindAndActionInTableOrder)
{
    const CategoryRow rows[] = {
        {R"({"kind":"toggle","action":{"kind":"openApp"}})", "ON/OFF"},
        {R"({"kind":"fader","target":{"kind":"systemVolume"}})", "フェーダー"},
        {R"({"kind":"knob"})", "ノブ"},
        {R"({"kind":"dial"})", "ダイヤル"},
        {R"({"kind":"folder"})", "フォルダ"},
        {R"({"kind":"button"})", "ボタン"},
        {R"({"kind":"button","action":{"kind":"shortcut"}})", "ホットキー"},
        {R"({"kind":"button","action":{"kind":"hold"}})", "押している間"},
        {R"({"kind":"button","action":{"kind":"toggle"}})", "ホットキーの切り替え"},
        {R"({"kind":"button","action":{"kind":"openApp","quit":true}})", "アプリを閉じる"},
        {R"({"kind":"button","action":{"kind":"openApp","quit":false}})", "アプリを開く"},
        {R"({"kind":"button","action":{"kind":"openApp"}})", "アプリを開く"},
        {R"({"kind":"button","action":{"kind":"openURL","url":"file:///home/a/b.pdf"}})", "ファイル・フォルダを開く"},
        {R"({"kind":"button","action":{"kind":"openURL","url":""}})", "ファイル・フォルダを開く"},
        {R"({"kind":"button","action":{"kind":"openURL","url":"FILE:///x"}})", "ウェブサイト"},
        {R"({"kind":"button","action":{"kind":"openURL","url":"https://example.com"}})", "ウェブサイト"},
        {R"({"kind":"button","action":{"kind":"openURL"}})", "ウェブサイト"},
        {R"({"kind":"button","action":{"kind":"text","text":"x"}})", "定型文"},
        {R"({"kind":"button","action":{"kind":"macro","steps":[]}})", "複数の操作を順に"},
        {R"({"kind":"button","action":{"kind":"system","mouse":"leftClick","percent":30}})", "マウスの操作"},
        {R"({"kind":"button","action":{"kind":"system","percent":30}})", "プリVol"},
        {R"({"kind":"button","action":{"kind":"system","system":"playPause"}})", "PC の基本"},
        {R"({"kind":"button","action":{"kind":"obs","obs":{"op":"toggleRecord"}}})", "OBS"},
        {R"({"kind":"button","action":{"kind":"midiCC"}})", "MIDI CC"},
        {R"({"kind":"button","action":{"kind":"midiCC","midi":{"channel":1,"controller":3,"note":true,"mcu":true}}})",
         "DAW（Mackie Control）"},
        {R"({"kind":"button","action":{"kind":"midiCC","midi":{"channel":1,"controller":3,"note":true}}})",
         "MIDI ノート"},
        {R"({"kind":"button","action":{"kind":"midiCC","midi":{"channel":1,"controller":3}}})", "MIDI CC"},
        {R"({"kind":"button","action":{"kind":"unknown"}})", "ボタン"},
        {R"({"kind":"unknown","action":{"kind":"text","text":"x"}})", "定型文"},
        {R"({"kind":"unknown"})", "ボタン"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(categoryTitle(control(row.control)), row.category) << row.control;
}

// Arguments are columns, then rows. Faders are labelled by their height, dials and buttons by
// their width, and knobs by the number of cells, so a 2 by 2 knob reads as 4.
TEST(PanelRules, SizeLabelsAndTags)
{
    using K = PadConfig::ControlKind;
    EXPECT_EQ(sizeLabel(K::knob, 1, 1), "1 マス");
    EXPECT_EQ(sizeLabel(K::knob, 2, 2), "4 マス（2×2）");
    EXPECT_EQ(sizeLabel(K::fader, 1, 2), "縦 2 マス");
    EXPECT_EQ(sizeLabel(K::fader, 1, 3), "縦 3 マス");
    EXPECT_EQ(sizeLabel(K::dial, 3, 1), "横 3 マス");
    EXPECT_EQ(sizeLabel(K::button, 1, 1), "横 1 マス");
    EXPECT_EQ(sizeTag(1, 3), "1x3");

    // Parsing is lenient about stray separators and text but needs exactly two numbers. "ax1x2"
    // gives 1 by 2, whereas "1x2x3" has three numbers and "1x+" just one. A number too large for
    // the type does not count. Signs are accepted, so a negative span can come out and the
    // parser's caller has to expect it.
    const std::pair<const char*, std::optional<GridSpan>> tags[] = {
        {"1x3", GridSpan{1, 3}},   {"2x2", GridSpan{2, 2}},   {"x2xx2x", GridSpan{2, 2}},
        {"+2x-1", GridSpan{2, -1}}, {"ax1x2", GridSpan{1, 2}}, {"1x2x3", std::nullopt},
        {"12", std::nullopt},      {"", std::nullopt},         {"1x+", std::nullopt},
        {"1x99999999999999999999", std::nullopt},
    };
    for (const auto& [tag, span] : tags)
        EXPECT_EQ(parseSizeTag(tag), span) << tag;
}

// The first title belongs to the step up, the second to the step down. Knobs and dials name the
// turning direction first, with up or down in brackets.
TEST(PanelRules, StepTitlesOfAFaderAndTheRest)
{
    using K = PadConfig::ControlKind;
    EXPECT_EQ(stepTitles(K::fader), (std::pair<std::string, std::string>{"上へ 1 目盛り", "下へ 1 目盛り"}));
    EXPECT_EQ(stepTitles(K::knob).first, "右（上）へ 1 目盛り");
    EXPECT_EQ(stepTitles(K::dial).second, "左（下）へ 1 目盛り");
}

// The function shown is derived from the target alone. No target, or a target kind this program
// does not know, shows as shortcuts. Scrolling is horizontal just for the exact input
// "horizontal"; other spellings fall back to vertical.
TEST(KnobFunction, CurrentFromTheTarget)
{
    const std::pair<const char*, KnobFunction> rows[] = {
        {R"({"kind":"fader"})", KnobFunction::shortcuts},
        {R"({"kind":"fader","target":{"kind":"systemVolume"}})", KnobFunction::volume},
        {R"({"kind":"fader","target":{"kind":"obsInputVolume","input":"Mic"}})", KnobFunction::obs},
        {R"({"kind":"knob","target":{"kind":"brightness"}})", KnobFunction::brightness},
        {R"({"kind":"fader","target":{"kind":"mcuFader","midi":{"channel":3,"controller":0}}})", KnobFunction::daw},
        {R"({"kind":"knob","target":{"kind":"scroll","input":"horizontal"}})", KnobFunction::scrollH},
        {R"({"kind":"knob","target":{"kind":"scroll","input":"Horizontal"}})", KnobFunction::scrollV},
        {R"({"kind":"knob","target":{"kind":"midiCC","midi":{"channel":1,"controller":7}}})", KnobFunction::midi},
        {R"({"kind":"knob","target":{"kind":"somethingNew"}})", KnobFunction::shortcuts},
    };
    for (const auto& [json, function] : rows)
        EXPECT_EQ(currentKnobFunction(control(json)), function) << json;
    // Raw values match by exact case, and an unknown one gives no value instead of a default.
    EXPECT_EQ(knobFunctionFromRawValue("scrollH"), KnobFunction::scrollH);
    EXPECT_EQ(knobFunctionFromRawValue("ScrollH"), std::nullopt);
    EXPECT_EQ(knobFunctionLabel(KnobFunction::daw), "DAW のフェーダー（Mackie Control）");
}

// Every function over every kind of status key: the target, the key afterwards, and the steps.
TEST(KnobFunction, ApplyRewritesTargetStatusKeyAndSteps)
{
    // One function with its expected outcome for four starting status keys.
    struct Expect {
        KnobFunction function;
        const char* target; // JSON of the new target, "" for none
        // status key after, for the keys before: absent, "system.volume", "mcu.fader.3", "toggle.X"
        std::optional<std::string> key[4];
    };
    const std::optional<std::string> none;
    // Volume and DAW bring their own status key and replace whatever was there. The other
    // functions clear a key that belongs to volume or a DAW fader, since it would report on
    // something the control no longer drives, but leave a foreign key such as toggle.X alone.
    const Expect rows[] = {
        {KnobFunction::volume, R"({"kind":"systemVolume"})",
         {"system.volume", "system.volume", "system.volume", "system.volume"}},
        {KnobFunction::brightness, R"({"kind":"brightness"})", {none, none, none, "toggle.X"}},
        {KnobFunction::obs, R"({"kind":"obsInputVolume","input":""})", {none, none, none, "toggle.X"}},
        {KnobFunction::shortcuts, "", {none, none, none, "toggle.X"}},
        {KnobFunction::scrollV, R"({"kind":"scroll"})", {none, none, none, "toggle.X"}},
        {KnobFunction::scrollH, R"({"kind":"scroll","input":"horizontal"})", {none, none, none, "toggle.X"}},
        {KnobFunction::midi, R"({"kind":"midiCC","midi":{"channel":1,"controller":1}})",
         {none, none, none, "toggle.X"}},
        {KnobFunction::daw, R"({"kind":"mcuFader","midi":{"channel":1,"controller":0}})",
         {"mcu.fader.1", "mcu.fader.1", "mcu.fader.1", "mcu.fader.1"}},
    };
    // The order must match the columns of Expect::key, as the same index is used for both.
    const std::optional<std::string> before[4] = {none, "system.volume", "mcu.fader.3", "toggle.X"};
    for (const auto& row : rows) {
        for (int k = 0; k < 4; ++k) {
            // A fresh control for each combination, so no result leaks into the next. It starts on
            // strip 3 with a leftover input, which shows that applying replaces the whole target:
            // DAW goes back to strip 1, and "old" does not survive in the OBS target.
            PadConfig::Control c = control(
                R"({"kind":"fader","target":{"kind":"mcuFader","input":"old","midi":{"channel":3,"controller":0}}})");
            c.statusKey = before[k];
            applyKnobFunction(c, row.function);
            const std::string what = knobFunctionRawValue(row.function) + " / " + before[k].value_or("-");
            // An empty text means that no target is expected; it is not valid JSON and must not
            // reach the parser.
            if (*row.target)
                EXPECT_EQ(c.target, PadConfig::ValueTarget::decode(Json::parse(row.target))) << what;
            else
                EXPECT_FALSE(c.target) << what;
            EXPECT_EQ(c.statusKey, row.key[k]) << what;
            // Reading the function back must give the one just applied, or the inspector would
            // show a different choice from the one made.
            EXPECT_EQ(currentKnobFunction(c), row.function) << what;
            // Only the shortcut choice fills steps, and only when both were empty.
            EXPECT_EQ(c.increase.has_value(), row.function == KnobFunction::shortcuts) << what;
        }
    }

    // With both steps missing, the shortcut function fills in the same two key combinations as the
    // zoom dial: key code 24 with command to increase, 27 with command to decrease.
    PadConfig::Control empty = control(R"({"kind":"knob"})");
    applyKnobFunction(empty, KnobFunction::shortcuts);
    ASSERT_TRUE(empty.increase && empty.decrease);
    EXPECT_EQ(empty.increase->encode(), Json::parse(R"({"kind":"shortcut","keys":{"keyCode":24,"modifiers":["command"]}})"));
    EXPECT_EQ(empty.decrease->encode(), Json::parse(R"({"kind":"shortcut","keys":{"keyCode":27,"modifiers":["command"]}})"));

    // If one step is already set, neither is filled, so a half-configured pair keeps its gap.
    PadConfig::Control oneSet = control(R"({"kind":"knob","decrease":{"kind":"text","text":"a"}})");
    applyKnobFunction(oneSet, KnobFunction::shortcuts);
    EXPECT_FALSE(oneSet.increase);
    EXPECT_EQ(oneSet.decrease->text, std::optional<std::string>("a"));

    // Applying the function again changes nothing, because the steps are no longer empty.
    PadConfig::Control again = empty;
    applyKnobFunction(again, KnobFunction::shortcuts);
    EXPECT_EQ(again, empty);
}

// The function shown, chosen again, keeps what is set and fills in only what is missing.
TEST(KnobFunction, ChoosingTheFunctionShownKeepsItsSettings)
{
    using Kind = PadConfig::ValueTarget::Kind;
    using T = PadConfig::ValueTarget;
    // Hides the JSON helper of the same name inside this test and builds a knob directly from a
    // target and a status key.
    auto control = [](std::optional<T> target, std::optional<std::string> key = {}) {
        PadConfig::Control c("k");
        c.kind = PadConfig::ControlKind::knob;
        c.target = std::move(target);
        c.statusKey = std::move(key);
        return c;
    };
    struct Case {
        const char* what;
        PadConfig::Control start;
        KnobFunction chosen;
        PadConfig::Control after;
    };
    // An increase step that exists but has nothing configured still counts as set, so choosing
    // shortcuts must leave the missing decrease step missing.
    PadConfig::Control steps = control(std::nullopt);
    steps.increase = PadConfig::Action{};
    // The expected default steps come from applyKnobFunction itself; their actual key codes are
    // pinned in the test above.
    PadConfig::Control filledSteps = control(std::nullopt);
    applyKnobFunction(filledSteps, KnobFunction::shortcuts);
    // Strip 3 stays strip 3, while a DAW target without MIDI settings becomes strip 1 and gains
    // the matching key. An unknown target is shown as shortcuts, so choosing shortcuts removes it
    // and fills the steps. The last case switches function, which discards strip 3 and its key in
    // favour of channel 1, controller 1.
    const Case cases[] = {
        {"DAW strip 3", control(T{Kind::mcuFader, {}, PadConfig::MidiCC{3, 0, {}, {}, {}}}, "mcu.fader.3"),
         KnobFunction::daw, control(T{Kind::mcuFader, {}, PadConfig::MidiCC{3, 0, {}, {}, {}}}, "mcu.fader.3")},
        {"DAW without MIDI or key", control(T{Kind::mcuFader, {}, {}}), KnobFunction::daw,
         control(T{Kind::mcuFader, {}, PadConfig::MidiCC{1, 0, {}, {}, {}}}, "mcu.fader.1")},
        {"OBS input", control(T{Kind::obsInputVolume, "マイク", {}}), KnobFunction::obs,
         control(T{Kind::obsInputVolume, "マイク", {}})},
        {"OBS without input", control(T{Kind::obsInputVolume, {}, {}}), KnobFunction::obs,
         control(T{Kind::obsInputVolume, "", {}})},
        {"MIDI 5/20", control(T{Kind::midiCC, {}, PadConfig::MidiCC{5, 20, {}, {}, {}}}), KnobFunction::midi,
         control(T{Kind::midiCC, {}, PadConfig::MidiCC{5, 20, {}, {}, {}}})},
        {"MIDI without numbers", control(T{Kind::midiCC, {}, {}}), KnobFunction::midi,
         control(T{Kind::midiCC, {}, PadConfig::MidiCC{1, 1, {}, {}, {}}})},
        {"volume without key", control(T{Kind::systemVolume, {}, {}}), KnobFunction::volume,
         control(T{Kind::systemVolume, {}, {}}, "system.volume")},
        {"horizontal scroll", control(T{Kind::scroll, "horizontal", {}}, "x"), KnobFunction::scrollH,
         control(T{Kind::scroll, "horizontal", {}}, "x")},
        {"one step set", steps, KnobFunction::shortcuts, steps},
        {"no steps", control(std::nullopt), KnobFunction::shortcuts, filledSteps},
        {"unknown target", control(T{Kind::unknown, {}, {}}), KnobFunction::shortcuts, filledSteps},
        {"another function", control(T{Kind::mcuFader, {}, PadConfig::MidiCC{3, 0, {}, {}, {}}}, "mcu.fader.3"),
         KnobFunction::midi, control(T{Kind::midiCC, {}, PadConfig::MidiCC{1, 1, {}, {}, {}}})},
    };
    for (const Case& c : cases) {
        // The cases are constant, so the change is made on a copy.
        PadConfig::Control chosen = c.start;
        chooseKnobFunction(chosen, c.chosen);
        EXPECT_EQ(chosen, c.after) << c.what;
    }
}

// Follows one target through a series of kind changes, so each step depends on the result before
// it, then checks the strip helpers.
TEST(TargetChange, KindsInputsMidiAndStrips)
{
    using Kind = PadConfig::ValueTarget::Kind;
    PadConfig::ValueTarget obs;
    obs.kind = Kind::obsInputVolume;
    obs.input = "Mic";
    // The input survives a detour through another kind; MIDI comes and goes with MIDI CC.
    OptionalTarget t = targetForChoice(obs, Kind::midiCC);
    EXPECT_EQ(t->input, std::optional<std::string>("Mic"));
    EXPECT_EQ(t->midi, (PadConfig::MidiCC{1, 1, {}, {}, {}}));
    // Sets numbers other than the defaults, so the next line can show that choosing MIDI CC again
    // does not reset them.
    t = withMidi(t, PadConfig::MidiCC{4, 20, {}, {}, {}});
    t = targetForChoice(t, Kind::midiCC);
    EXPECT_EQ(t->midi->controller, 20);
    // Leaving MIDI CC drops the numbers for good: coming back gives channel 1, controller 1 and
    // not the earlier 4 and 20. The input "Mic" is still there at the end of the detour.
    t = targetForChoice(t, Kind::systemVolume);
    EXPECT_FALSE(t->midi);
    t = targetForChoice(t, Kind::midiCC);
    EXPECT_EQ(t->midi, (PadConfig::MidiCC{1, 1, {}, {}, {}}));
    t = targetForChoice(t, Kind::obsInputVolume);
    EXPECT_EQ(t->input, std::optional<std::string>("Mic"));
    // Choosing no kind gives no target, whatever was set before.
    EXPECT_FALSE(targetForChoice(t, std::nullopt));
    // The kind already there keeps everything, filling in only missing MIDI settings.
    PadConfig::ValueTarget stray = obs;
    // MIDI settings do not belong to an OBS target, but choosing the kind it already has must not
    // tidy them away.
    stray.midi = PadConfig::MidiCC{5, 9, {}, {}, {}};
    EXPECT_EQ(targetForChoice(stray, Kind::obsInputVolume), stray);
    PadConfig::ValueTarget bareMidi;
    bareMidi.kind = Kind::midiCC;
    EXPECT_EQ(targetForChoice(bareMidi, Kind::midiCC)->midi, (PadConfig::MidiCC{1, 1, {}, {}, {}}));
    EXPECT_EQ(targetForChoice(std::nullopt, Kind::obsInputVolume)->input, std::nullopt);
    // An empty input is stored as present, which keeps it apart from the absent input in the line
    // above.
    EXPECT_EQ(withInput(t, "")->input, std::optional<std::string>(""));
    // Writes to a missing target are dropped.
    EXPECT_FALSE(withInput(std::nullopt, "x"));
    EXPECT_FALSE(withMidi(std::nullopt, PadConfig::MidiCC{}));
    EXPECT_FALSE(withStrip(std::nullopt, 3));

    // Tells whether a target kind has its own row among the choices; brightness, scroll and DAW
    // faders do not.
    EXPECT_TRUE(targetKindHasRow(Kind::systemVolume));
    EXPECT_FALSE(targetKindHasRow(Kind::brightness));
    EXPECT_FALSE(targetKindHasRow(Kind::scroll));
    EXPECT_FALSE(targetKindHasRow(Kind::mcuFader));

    PadConfig::ValueTarget daw;
    daw.kind = Kind::mcuFader;
    // Without MIDI settings the strip is 1. Otherwise it is the channel, limited to 1 to 9, so a
    // stored value far beyond 32 bits reads as 9 and -5 reads as 1.
    EXPECT_EQ(stripOf(daw), 1);
    daw.midi = PadConfig::MidiCC{9, 0, 5, true, true};
    EXPECT_EQ(stripOf(daw), 9);
    daw.midi->channel = 400000000000;
    EXPECT_EQ(stripOf(daw), 9);
    daw.midi->channel = -5;
    EXPECT_EQ(stripOf(daw), 1);
    // Writing a strip replaces the MIDI settings as a whole: the value and both flags set above
    // are gone, and the controller is 0. The strip is limited on writing as well, so 12 becomes 9.
    EXPECT_EQ(withStrip(daw, 4)->midi, (PadConfig::MidiCC{4, 0, {}, {}, {}}));
    EXPECT_EQ(withStrip(daw, 12)->midi->channel, 9);
    EXPECT_EQ(stripLabel(9), "マスター");
    EXPECT_EQ(stripLabel(3), "3 本目（バンクで 8 本ずつずれる）");
    EXPECT_EQ(stripStatusKey(4), "mcu.fader.4");
}

// The crop box is 260 points square, and at zoom 1 the picture's shorter side fills it. For 400 ×
// 200 the scale is 260 / 200 = 1.3, giving 520 × 260. The offset is measured from the centred
// position, so each axis can move half the excess: (520 - 260) / 2 = 130 sideways and 0
// vertically.
TEST(CropGeometry, DisplaySizeAndClamping)
{
    // A square picture cannot move.
    EXPECT_EQ(CropGeometry::displaySize({300, 300}, 1), QSizeF(260, 260));
    EXPECT_EQ(CropGeometry::clampOffset({300, 300}, 1, {50, -80}), QPointF(0, 0));
    // 400 × 200 is shown 520 × 260 and moves 130 sideways only.
    EXPECT_EQ(CropGeometry::displaySize({400, 200}, 1), QSizeF(520, 260));
    EXPECT_EQ(CropGeometry::clampOffset({400, 200}, 1, {500, 40}), QPointF(130, 0));
    EXPECT_EQ(CropGeometry::clampOffset({400, 200}, 1, {-500, -40}), QPointF(-130, 0));
    // Zoom 4 to a corner, then back to 1: pulled back inside.
    const QPointF corner = CropGeometry::clampOffset({400, 200}, 4, {10000, -10000});
    // At zoom 4 the picture is 2080 × 1040, so the limits are 910 and 390, and each axis keeps the
    // sign of the requested offset.
    EXPECT_EQ(corner, QPointF((2080 - 260) / 2.0, -(1040 - 260) / 2.0));
    EXPECT_EQ(CropGeometry::clampOffset({400, 200}, 1, corner), QPointF(130, 0));
    // A picture thinner than a point counts as one point.
    EXPECT_EQ(CropGeometry::displaySize({0.5, 10}, 1), QSizeF(130, 2600));
}

// Maps the box back to picture coordinates by dividing by the display scale. The result must stay
// inside the picture for offsets that were clamped first, as those used here are.
TEST(CropGeometry, TheSourceIsWhatTheBoxShows)
{
    // Centred, the box starts 130 points into the displayed picture, and 130 / 1.3 = 100. Its
    // width is 260 / 1.3 = 200, the full height of the picture.
    EXPECT_EQ(CropGeometry::sourceRect({400, 200}, 1, {0, 0}), QRectF(100, 0, 200, 200));
    // Moved fully right: the left square of the picture.
    EXPECT_EQ(CropGeometry::sourceRect({400, 200}, 1, {130, 0}), QRectF(0, 0, 200, 200));
    // Moving the picture left reveals its right part, so the sign of the offset is the reverse of
    // the direction in which the source rectangle moves.
    EXPECT_EQ(CropGeometry::sourceRect({400, 200}, 1, {-130, 0}), QRectF(200, 0, 200, 200));
    // Down on screen shows the top part (y grows downwards).
    EXPECT_EQ(CropGeometry::sourceRect({200, 400}, 1, {0, 130}), QRectF(0, 0, 200, 200));
    // Zoom 2 doubles the base scale of 0.65 to 1.3, so the box covers 200 of the 400 units on each
    // axis, with 100 left over on each side.
    EXPECT_EQ(CropGeometry::sourceRect({400, 400}, 2, {0, 0}), QRectF(100, 100, 200, 200));
}

} // namespace
} // namespace corvane
