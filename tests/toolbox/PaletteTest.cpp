/*
 * Checks the built-in toolbox catalogue against a hand-written table, along with the factory
 * functions that build DAW faders and a complete DAW mixer profile. Items are reached in two ways,
 * as ordered sections or by a single id lookup, and both take the list of OBS scene names from
 * which extra items are built. An item acts as a recipe: its make() produces a control, which the
 * tests turn into JSON, strip of its changing id and compare with the expected JSON. The tests
 * share no mutable state, so they can run in any order.
 */
#include "toolbox/Palette.h"

#include "model/Json.h"

#include <gtest/gtest.h>

#include <set>

using namespace corvane;

namespace {

// One expected catalogue item. The section number is an index into kSections, and the rows have to
// stay grouped by section in ascending order, because the catalogue test walks them once beside
// the real sections and does not go back to an earlier one.
struct Row {
    int section;
    const char* id;
    const char* title;
    const char* symbol;
    const char* color;
    // The made control without its id. For a plain item only the fields besides the row's
    // title, symbol icon and colour; a special item's control is given whole (starting with "!").
    const char* control;
};

// Section titles in display order, indexed by Row::section. They double as the expected storage
// keys except at index 1, where the key differs from the title, so changing that title must not
// change the key.
const char* const kSections[] = {"ツールボックス", "PC の基本", "フェーダー・ノブ・ダイヤル",
    "MIDI（DAW で MIDI Learn して使う）", "DAW（Mackie Control）", "OBS"};

// Every built-in item, in catalogue order.
const Row kRows[] = {
    {0, "url", "ウェブサイト", "globe", "#0A84FF", R"({"kind":"button","action":{"kind":"openURL","url":"https://"}})"},
    {0, "shortcut", "ホットキー", "command", "#0A84FF", R"({"kind":"button","action":{"kind":"shortcut"}})"},
    {0, "toggleKeys", "ホットキーの切り替え", "arrow.left.arrow.right", "#30B0C7",
        R"({"kind":"button","action":{"kind":"toggle"}})"},
    {0, "mouseClick", "マウスの操作", "computermouse", "#4D4D4D",
        R"({"kind":"button","action":{"kind":"system","mouse":"leftClick"}})"},
    {0, "file", "ファイル・フォルダを開く", "folder", "#AC8E68", R"({"kind":"button","action":{"kind":"openURL","url":""}})"},
    {0, "openApp", "アプリを開く", "app", "#4D4D4D", R"({"kind":"button","action":{"kind":"openApp"}})"},
    {0, "quitApp", "アプリを閉じる", "xmark.app", "#FF453A", R"({"kind":"button","action":{"kind":"openApp","quit":true}})"},
    {0, "text", "定型文", "text.cursor", "#30D158", R"({"kind":"button","action":{"kind":"text","text":""}})"},
    {0, "macro", "複数の操作を順に", "list.number", "#BF5AF2", R"({"kind":"button","action":{"kind":"macro","steps":[]}})"},
    {0, "onoff", "ON/OFF", "switch.2", "#4D4D4D", R"({"kind":"toggle","action":{"kind":"shortcut"}})"},
    {0, "folder", "フォルダ（ボタンをまとめる）", "folder.fill", "#AC8E68",
        R"(!{"kind":"folder","title":"フォルダ","icon":{"kind":"symbol","value":"folder.fill"},"color":"#AC8E68","children":[]})"},

    {1, "volUp", "音量 +", "speaker.wave.3.fill", "#FF9F0A", R"({"kind":"button","action":{"kind":"system","system":"volumeUp"}})"},
    {1, "volDown", "音量 \u2212", "speaker.wave.1.fill", "#FF9F0A",
        R"({"kind":"button","action":{"kind":"system","system":"volumeDown"}})"},
    {1, "preVol", "プリVol", "speaker.wave.2.circle.fill", "#FF9F0A", R"({"kind":"button","action":{"kind":"system","percent":30}})"},
    {1, "mute", "消音", "speaker.slash.fill", "#FF9F0A",
        R"({"kind":"button","action":{"kind":"system","system":"mute"},"statusKey":"system.muted"})"},
    {1, "brUp", "明るく", "sun.max.fill", "#FFD60A", R"({"kind":"button","action":{"kind":"system","system":"brightnessUp"}})"},
    {1, "brDown", "暗く", "sun.min.fill", "#FFD60A", R"({"kind":"button","action":{"kind":"system","system":"brightnessDown"}})"},
    {1, "play", "再生・停止", "playpause.fill", "#FF375F", R"({"kind":"button","action":{"kind":"system","system":"playPause"}})"},
    {1, "next", "次の曲", "forward.fill", "#FF375F", R"({"kind":"button","action":{"kind":"system","system":"next"}})"},
    {1, "prev", "前の曲", "backward.fill", "#FF375F", R"({"kind":"button","action":{"kind":"system","system":"previous"}})"},
    // GNOME's default bindings (see the notes on each item in the catalogue).
    {1, "missionControl", "Mission Control", "rectangle.3.group", "#0A84FF",
        R"({"kind":"button","action":{"kind":"shortcut","keys":{"keyCode":1,"modifiers":["command"]}}})"},
    {1, "launchpad", "Launchpad", "square.grid.3x3.fill", "#0A84FF",
        R"({"kind":"button","action":{"kind":"shortcut","keys":{"keyCode":0,"modifiers":["command"]}}})"},
    {1, "spaceLeft", "左のデスクトップへ", "rectangle.lefthalf.inset.filled.arrow.left", "#0A84FF",
        R"({"kind":"button","action":{"kind":"shortcut","keys":{"keyCode":116,"modifiers":["command"]}}})"},
    {1, "spaceRight", "右のデスクトップへ", "rectangle.righthalf.inset.filled.arrow.right", "#0A84FF",
        R"({"kind":"button","action":{"kind":"shortcut","keys":{"keyCode":121,"modifiers":["command"]}}})"},
    {1, "showDesktop", "デスクトップを表示", "menubar.dock.rectangle", "#0A84FF", R"({"kind":"button","action":{"kind":"shortcut"}})"},
    {1, "shotArea", "スクリーンショット（範囲）", "camera.viewfinder", "#30B0C7",
        R"({"kind":"button","action":{"kind":"shortcut","keys":{"keyCode":105,"modifiers":[]}}})"},
    {1, "shotScreen", "スクリーンショット（画面全体）", "camera", "#30B0C7",
        R"({"kind":"button","action":{"kind":"shortcut","keys":{"keyCode":105,"modifiers":["shift"]}}})"},
    {1, "shotTool", "スクリーンショットの道具", "camera.on.rectangle", "#30B0C7",
        R"({"kind":"button","action":{"kind":"shortcut","keys":{"keyCode":105,"modifiers":[]}}})"},
    {1, "lock", "画面のロック", "lock.fill", "#4D4D4D",
        R"({"kind":"button","action":{"kind":"shortcut","keys":{"keyCode":37,"modifiers":["command"]}}})"},
    {1, "spotlight", "Spotlight", "magnifyingglass", "#4D4D4D",
        R"({"kind":"button","action":{"kind":"shortcut","keys":{"keyCode":55,"modifiers":[]}}})"},
    {1, "emoji", "絵文字と記号", "face.smiling", "#4D4D4D",
        R"({"kind":"button","action":{"kind":"shortcut","keys":{"keyCode":47,"modifiers":["control"]}}})"},

    {2, "fader", "フェーダー", "slider.vertical.3", "#FF9F0A",
        R"(!{"kind":"fader","title":"音量","icon":{"kind":"symbol","value":"speaker.wave.2.fill"},"color":"#FF9F0A",
            "target":{"kind":"systemVolume"},"statusKey":"system.volume"})"},
    {2, "knob", "ノブ", "dial.medium", "#FF9F0A",
        R"(!{"kind":"knob","title":"音量","icon":{"kind":"symbol","value":"dial.medium"},"color":"#FF9F0A",
            "target":{"kind":"systemVolume"},"statusKey":"system.volume"})"},
    {2, "dialZoom", "ダイヤル（ズーム）", "plus.magnifyingglass", "#30B0C7",
        R"(!{"kind":"dial","title":"ズーム","icon":{"kind":"symbol","value":"plus.magnifyingglass"},"color":"#30B0C7",
            "decrease":{"kind":"shortcut","keys":{"keyCode":27,"modifiers":["command"]}},
            "increase":{"kind":"shortcut","keys":{"keyCode":24,"modifiers":["command"]}}})"},
    {2, "dialArrows", "ダイヤル（← →）", "arrow.left.and.right", "#30B0C7",
        R"(!{"kind":"dial","title":"コマ送り","icon":{"kind":"symbol","value":"arrow.left.and.right"},"color":"#30B0C7",
            "decrease":{"kind":"shortcut","keys":{"keyCode":123,"modifiers":[]}},
            "increase":{"kind":"shortcut","keys":{"keyCode":124,"modifiers":[]}}})"},

    {3, "midiFader", "MIDI フェーダー", "slider.vertical.3", "#BF5AF2",
        R"(!{"kind":"fader","title":"CC 1","icon":{"kind":"symbol","value":"pianokeys"},"color":"#BF5AF2",
            "target":{"kind":"midiCC","midi":{"channel":1,"controller":1}}})"},
    {3, "midiKnob", "MIDI ノブ", "dial.medium", "#BF5AF2",
        R"(!{"kind":"knob","title":"CC 2","icon":{"kind":"symbol","value":"pianokeys"},"color":"#BF5AF2",
            "target":{"kind":"midiCC","midi":{"channel":1,"controller":2}}})"},
    {3, "midiCCButton", "MIDI CC ボタン", "number.square", "#BF5AF2",
        R"({"kind":"button","action":{"kind":"midiCC","midi":{"channel":1,"controller":20,"value":127}}})"},
    {3, "midiNote", "MIDI ノート", "music.note", "#BF5AF2",
        R"({"kind":"button","action":{"kind":"midiCC","midi":{"channel":1,"controller":60,"value":100,"note":true}}})"},

    {4, "mcuFader", "DAW のフェーダー", "slider.vertical.3", "#BF5AF2",
        R"(!{"kind":"fader","title":"1","icon":{"kind":"symbol","value":"slider.vertical.3"},"color":"#BF5AF2",
            "target":{"kind":"mcuFader","midi":{"channel":1,"controller":0}},"statusKey":"mcu.fader.1",
            "style":"fader.console-grey"})"},
    {4, "mcuMaster", "マスター フェーダー", "slider.vertical.3", "#FF453A",
        R"(!{"kind":"fader","title":"マスター","icon":{"kind":"symbol","value":"slider.vertical.3"},"color":"#BF5AF2",
            "target":{"kind":"mcuFader","midi":{"channel":9,"controller":0}},"statusKey":"mcu.fader.9",
            "style":"fader.console-grey"})"},
#define MCU(id, title, symbol, color, note)                                                                             \
    {4, id, title, symbol, color,                                                                                       \
        R"({"kind":"button","action":{"kind":"midiCC","midi":{"channel":1,"controller":)" #note                        \
        R"(,"mcu":true}},"statusKey":"mcu.note.)" #note R"("})"}
    MCU("mcuPlay", "再生", "play.fill", "#30D158", 94),
    MCU("mcuStop", "停止", "stop.fill", "#4D4D4D", 93),
    MCU("mcuRecord", "録音", "record.circle", "#FF453A", 95),
    MCU("mcuRewind", "戻る", "backward.fill", "#4D4D4D", 91),
    MCU("mcuForward", "進む", "forward.fill", "#4D4D4D", 92),
    MCU("mcuBankLeft", "8 本 ←", "chevron.left.2", "#0A84FF", 46),
    MCU("mcuBankRight", "8 本 →", "chevron.right.2", "#0A84FF", 47),
    MCU("mcuChannelLeft", "1 本 ←", "chevron.left", "#0A84FF", 48),
    MCU("mcuChannelRight", "1 本 →", "chevron.right", "#0A84FF", 49),
    MCU("mcuMute", "ミュート", "speaker.slash.fill", "#FF9F0A", 16),
    MCU("mcuSolo", "ソロ", "s.circle.fill", "#FFD60A", 8),
    MCU("mcuRecArm", "録音待ち", "record.circle.fill", "#FF453A", 0),
    MCU("mcuFlip", "Flip", "arrow.up.arrow.down", "#30B0C7", 50),
    MCU("mcuGlobalView", "Global View", "rectangle.3.group", "#30B0C7", 51),
    MCU("mcuViewBusses", "バスだけ表示", "arrow.triangle.merge", "#30B0C7", 67),
    MCU("mcuViewAudio", "オーディオだけ表示", "waveform", "#30B0C7", 64),
    MCU("mcuViewInstruments", "音源だけ表示", "pianokeys", "#30B0C7", 65),
    MCU("mcuViewAux", "AUX・FX だけ表示", "dial.medium", "#30B0C7", 66),
    MCU("mcuViewOutputs", "出力だけ表示", "speaker.wave.2", "#30B0C7", 68),
    MCU("mcuCycle", "ループ", "repeat", "#0A84FF", 86),
    MCU("mcuClick", "クリック", "metronome", "#0A84FF", 89),
    MCU("mcuMarker", "マーカー", "flag.fill", "#0A84FF", 84),
    MCU("mcuUndo", "元に戻す", "arrow.uturn.backward", "#4D4D4D", 81),
    MCU("mcuSave", "保存", "square.and.arrow.down", "#4D4D4D", 80),
#undef MCU

    {5, "obsRec", "録画", "record.circle", "#FF453A",
        R"({"kind":"button","action":{"kind":"obs","obs":{"op":"toggleRecord"}},"statusKey":"obs.recording"})"},
    {5, "obsPause", "録画 一時停止", "pause.circle", "#FF453A",
        R"({"kind":"button","action":{"kind":"obs","obs":{"op":"pauseRecord"}},"statusKey":"obs.recordPaused"})"},
    {5, "obsStream", "配信", "dot.radiowaves.left.and.right", "#BF5AF2",
        R"({"kind":"button","action":{"kind":"obs","obs":{"op":"toggleStream"}},"statusKey":"obs.streaming"})"},
    {5, "obsReplay", "リプレイ保存", "gobackward", "#BF5AF2", R"({"kind":"button","action":{"kind":"obs","obs":{"op":"saveReplay"}}})"},
    {5, "obsCam", "仮想カメラ", "video", "#BF5AF2",
        R"({"kind":"button","action":{"kind":"obs","obs":{"op":"toggleVirtualCam"}},"statusKey":"obs.virtualCam"})"},
    {5, "obsMic", "マイク", "mic.fill", "#FF453A",
        R"({"kind":"button","action":{"kind":"obs","obs":{"op":"toggleMic"}},"statusKey":"obs.mic"})"},
    {5, "obsDesk", "デスクトップ音声", "speaker.wave.2", "#FF453A",
        R"({"kind":"button","action":{"kind":"obs","obs":{"op":"toggleDesktopAudio"}},"statusKey":"obs.desktop"})"},
};

// Builds the JSON a row's control should encode to, leaving out the id. The control text must not
// be empty, since its first character decides which of the two forms is used.
Json expectedControl(const Row& row)
{
    std::string_view text = row.control;
    // The exclamation mark is not JSON, so it is cut off before parsing. This form is needed where
    // the control's own title, icon or colour differs from the item's: the "fader" item is called
    // フェーダー, but the control it makes is titled 音量.
    if (text.front() == '!')
        return Json::parse(text.substr(1));
    // The short form holds just the kind, the action and possibly a status key. For "volUp" it
    // parses to a button with the volumeUp action, and the three assignments below add the title
    // 音量 +, the speaker symbol and #FF9F0A.
    Json j = Json::parse(text);
    j["title"] = row.title;
    // Both inner lists are pairs that start with a string, so the JSON library turns the whole
    // list into an object with the members kind and value, not into an array of arrays.
    j["icon"] = {{"kind", "symbol"}, {"value", row.symbol}};
    j["color"] = row.color;
    return j;
}

// Encodes a control for comparison. The id is new with each make(), so leaving it in would make
// equality with a fixed table impossible; callers check the id separately.
Json withoutId(const PadConfig::Control& c)
{
    Json j = c.encode();
    j.erase("id");
    return j;
}

// Collects the item ids in catalogue order and keeps duplicates, so a test can check both the
// position and the repetition of scene items.
std::vector<std::string> ids(const Palette::Section& section)
{
    std::vector<std::string> out;
    for (const auto& item : section.items)
        out.push_back(item.id);
    return out;
}

// Tests the shape of an id: 36 characters with dashes after 8, 12, 16 and 20 digits, which puts
// them at indexes 8, 13, 18 and 23. The length is compared first so that the indexing stays inside
// the string.
bool isUuid(const std::string& s)
{
    return s.size() == 36 && s[8] == '-' && s[13] == '-' && s[18] == '-' && s[23] == '-';
}

} // namespace

// Compares the whole catalogue with kRows, including the order of sections and items. An item that
// is added, removed, moved or reworded therefore needs the same change in the table.
TEST(Palette, EveryBuiltInItemAsCatalogued)
{
    // With no scene names the OBS section holds just its fixed items, which is what kRows lists.
    const auto sections = Palette::sections({});
    // This has to stop the test on failure, because the loop below uses the section number as an
    // index into kSections.
    ASSERT_EQ(sections.size(), 6u);
    std::size_t total = 0;
    for (std::size_t s = 0; s < sections.size(); ++s) {
        EXPECT_EQ(sections[s].title, kSections[s]);
        // The key the user's tools are filed under stays as stored before.
        EXPECT_EQ(sections[s].key, s == 1 ? std::string("Mac の基本") : std::string(kSections[s]));
        total += sections[s].items.size();
    }
    // The totals must agree before the walk starts. The walk checks for surplus items when it
    // leaves a section, and it does not leave the last one, so extra OBS items would show up here.
    ASSERT_EQ(total, std::size(kRows));
    // The fixed number catches an item that was removed from the catalogue and from the table
    // alike. It is the sum 11 + 20 + 4 + 4 + 26 + 7 over the six sections.
    ASSERT_EQ(total, 72u);

    // The section being walked and the next unread item in it. Both move forward in step with the
    // rows.
    std::size_t s = 0, i = 0;
    for (const auto& row : kRows) {
        // The first row of a new section closes the previous one. When "volUp" arrives after the
        // rows of section 0, i is 11 and has to equal the size of that section; then the count
        // starts again at 0.
        if (row.section != int(s)) {
            EXPECT_EQ(i, sections[s].items.size()) << "section " << s << " has more items";
            s = std::size_t(row.section);
            i = 0;
        }
        // Stops the test if the catalogue's section is shorter than the table's, before the next
        // line would read past its end.
        ASSERT_LT(i, sections[s].items.size()) << row.id;
        const PaletteItem& item = sections[s].items[i++];
        SCOPED_TRACE(row.id);
        EXPECT_EQ(item.id, row.id);
        EXPECT_EQ(item.title, row.title);
        EXPECT_EQ(item.symbol, row.symbol);
        EXPECT_EQ(item.color, row.color);
        // One item carries a help text; the others must have none at all, which is different from
        // an empty text.
        if (item.id == "preVol")
            EXPECT_EQ(item.help, "押すと、指定した音量に瞬時に切り替わります（iPhone で長押しすると、その時の音量を覚え直します）");
        else
            EXPECT_EQ(item.help, std::nullopt);
        const PadConfig::Control control = item.make();
        // The id is checked by shape here, since the comparison on the next line removes it.
        EXPECT_TRUE(isUuid(control.id)) << control.id;
        EXPECT_EQ(withoutId(control), expectedControl(row)) << withoutId(control).dump();
    }
}

// An absent field and a field that is present but empty mean different things in a control, and
// saving must not turn one into the other. The scene name passed in brings a scene item into the
// check as well.
TEST(Palette, AbsentAndEmptyFieldsSurviveAJsonRoundTrip)
{
    for (const auto& section : Palette::sections({"シーン"}))
        for (const auto& item : section.items) {
            const PadConfig::Control made = item.make();
            // Goes through real text instead of comparing JSON values, so encoder, printer, parser
            // and decoder all take part. The id is kept this time, because the decoded control
            // must equal the very one that was encoded.
            const auto back = json::decodeText<PadConfig::Control>(json::dumpCompact(made.encode()));
            ASSERT_TRUE(back) << item.id;
            EXPECT_EQ(*back, made) << item.id;
        }
    // The empties that the inspector completes are present, not absent.
    const auto file = Palette::item("file", {})->make();
    // Comparing with an optional that holds an empty string fails for an absent value too, so this
    // proves the field is there. The empty vectors below work the same way for steps, children and
    // modifiers.
    EXPECT_EQ(file.action->url, std::optional<std::string>(""));
    EXPECT_EQ(Palette::item("text", {})->make().action->text, std::optional<std::string>(""));
    EXPECT_EQ(Palette::item("macro", {})->make().action->steps, std::vector<PadConfig::MacroStep>{});
    EXPECT_EQ(Palette::item("folder", {})->make().children, std::vector<PadConfig::Control>{});
    EXPECT_EQ(Palette::item("dialArrows", {})->make().decrease->keys->modifiers, std::vector<PadModifier>{});
    // These items start with their setting still to be chosen, so the keys, the app and the off
    // action must be absent, not filled with empty values.
    for (const char* id : {"shortcut", "toggleKeys", "onoff", "openApp", "quitApp"}) {
        const auto c = Palette::item(id, {})->make();
        EXPECT_FALSE(c.action->keys) << id;
        EXPECT_FALSE(c.action->app) << id;
        EXPECT_FALSE(c.offAction) << id;
    }
    // Both actions are of kind system but are driven by another field, the mouse operation or the
    // percentage, so the system command itself stays unset.
    for (const char* id : {"mouseClick", "preVol"})
        EXPECT_FALSE(Palette::item(id, {})->make().action->system) << id;
}

// Scene items are appended to the OBS section in the order given, one per name. Names are taken
// literally: they are not trimmed, not merged when equal and not skipped when empty.
TEST(Palette, SceneItemsFollowTheFixedObsItems)
{
    EXPECT_EQ(Palette::sections({}).back().items.size(), 7u);

    // Four names, among them a repeated one, one with outer spaces and an empty one, give 7 + 4 =
    // 11 items. The section is copied out, since the vector it comes from is gone after this
    // statement.
    const auto obs = Palette::sections({"配信中", " 休憩 ", "", "配信中"}).back();
    ASSERT_EQ(obs.title, "OBS");
    const auto itemIds = ids(obs);
    ASSERT_EQ(itemIds.size(), 11u);
    // Skips the seven fixed items and compares the rest, so the id is the prefix obsScene:
    // followed by the untouched name.
    EXPECT_EQ(std::vector<std::string>(itemIds.begin() + 7, itemIds.end()),
        (std::vector<std::string>{"obsScene:配信中", "obsScene: 休憩 ", "obsScene:", "obsScene:配信中"}));

    // Index 9 is 7 + 2, the scene with the empty name. It is still a complete item, and its status
    // key ends right after the last dot.
    const PaletteItem& blank = obs.items[9];
    EXPECT_EQ(blank.title, "");
    EXPECT_EQ(blank.symbol, "rectangle.on.rectangle");
    EXPECT_EQ(blank.color, "#0A84FF");
    EXPECT_EQ(blank.make().statusKey, "obs.scene.");

    // Index 8 is the name with spaces around it. The spaces must reach the title, the target and
    // the status key unchanged, as all three are made from the same name.
    const PadConfig::Control spaced = obs.items[8].make();
    EXPECT_EQ(withoutId(spaced), Json::parse(R"({"kind":"button","title":" 休憩 ",
        "icon":{"kind":"symbol","value":"rectangle.on.rectangle"},"color":"#0A84FF",
        "action":{"kind":"obs","obs":{"op":"setScene","target":" 休憩 "}},"statusKey":"obs.scene. 休憩 "})"));
}

// The lookup covers built-in and scene items and compares ids exactly, without ignoring case or
// spaces.
TEST(Palette, ItemsAreFoundByTheirExactIdOnly)
{
    // With two scenes of the same name the id is ambiguous, and the lookup still returns an item.
    // A scene id is found just when its name is in the list passed in, as the next two lookups
    // show.
    const std::vector<std::string> scenes{"A", "A"};
    auto scene = Palette::item("obsScene:A", scenes);
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->title, "A");
    EXPECT_EQ(Palette::item("obsScene:B", scenes), std::nullopt);
    EXPECT_EQ(Palette::item("obsScene:A", {}), std::nullopt);

    // Near misses of existing ids: different case, a space before or after, no text, a foreign
    // prefix, and a scene name in the wrong case. None may fall back to a similar item.
    for (const char* id : {"VolUp", " volUp", "volUp ", "", "custom:volUp", "obsScene:a"})
        EXPECT_FALSE(Palette::item(id, scenes)) << '"' << id << '"';
    EXPECT_EQ(Palette::item("volUp", scenes)->title, "音量 +");
}

// Placing the same item twice must give two controls that can be told apart. The ids sampled here
// cover plain buttons, a folder, faders and a scene item.
TEST(Palette, MakeGivesAFreshIdEachTime)
{
    for (const char* id : {"url", "folder", "fader", "mcuMaster", "obsScene:S"}) {
        auto item = Palette::item(id, {"S"});
        ASSERT_TRUE(item) << id;
        PadConfig::Control first = item->make(), second = item->make();
        EXPECT_NE(first.id, second.id) << id;
        // With the ids made equal, the full comparison proves that nothing else differs between
        // the two controls.
        second.id = first.id;
        EXPECT_EQ(first, second) << id;
    }
}

// Strips 1 to 8 take their number as title, while strip 9 is the master and gets a name. The cases
// are both ends of the numbered range and the master.
TEST(Palette, DawFadersAreTitledByStripAndMasterIsNine)
{
    struct Case {
        std::int64_t strip;
        const char* title;
    };
    for (const Case& c : {Case{1, "1"}, Case{8, "8"}, Case{9, "マスター"}}) {
        const PadConfig::Control f = Palette::dawFader(c.strip);
        EXPECT_EQ(f.kind, PadConfig::ControlKind::fader);
        EXPECT_EQ(f.title, c.title);
        EXPECT_EQ(f.target->kind, PadConfig::ValueTarget::Kind::mcuFader);
        // The strip travels in the channel field and the controller stays 0. Strip 8 gives channel
        // 8, controller 0 and the status key mcu.fader.8, so target and key have to be derived
        // from the same number.
        EXPECT_EQ(f.target->midi, (PadConfig::MidiCC{c.strip, 0, std::nullopt, std::nullopt, std::nullopt}));
        EXPECT_FALSE(f.target->input);
        EXPECT_EQ(f.statusKey, "mcu.fader." + std::to_string(c.strip));
        EXPECT_EQ(f.style, "fader.console-grey");
        EXPECT_EQ(f.color, "#BF5AF2");
        EXPECT_FALSE(f.action);
    }
    // Only DAW faders carry a look.
    for (const auto& c : {Palette::volumeFader(), Palette::volumeKnob(), Palette::folderControl(), Palette::zoomDial(),
             Palette::arrowDial(), Palette::midiControl(PadConfig::ControlKind::fader, "CC 7", 7)})
        EXPECT_FALSE(c.style) << c.title;
    // The caller passes title and controller separately, so it is the number 7 that reaches the
    // target; the text "CC 7" is just what is displayed.
    EXPECT_EQ(Palette::midiControl(PadConfig::ControlKind::knob, "CC 7", 7).target->midi->controller, 7);
}

// Checks the ready-made mixer: one page with nine faders followed by nine buttons. The order of
// the controls matters, since the layouts below are built from their positions.
TEST(Palette, DawMixerSceneFadersAboveTransportButtons)
{
    const PadConfig::Profile scene = Palette::dawMixerProfile();
    EXPECT_EQ(scene.name, "DAW ミキサー");
    EXPECT_FALSE(scene.icon);
    EXPECT_FALSE(scene.color);
    EXPECT_TRUE(scene.apps.empty());
    ASSERT_EQ(scene.pages.size(), 1u);
    const PadConfig::Page& page = scene.pages[0];
    EXPECT_EQ(page.name, "1");
    // Must hold before going on, because the loops below index the controls up to 9 + 8 = 17.
    ASSERT_EQ(page.controls.size(), 18u);

    std::vector<std::string> titles;
    for (const auto& c : page.controls)
        titles.push_back(c.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "マスター", "戻る", "進む", "停止",
                          "再生", "録音", "8 本 ←", "8 本 →", "1 本 ←", "1 本 →"}));
    // Note numbers of the buttons in page order. At k = 3 this is control 12, titled 再生, with note
    // 94, the same number the "mcuPlay" item uses.
    const int notes[] = {91, 92, 93, 94, 95, 46, 47, 48, 49};
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(page.controls[9 + k].action->midi->controller, notes[k]);

    // Builds the expected placements in the order of the controls. Faders stand in row 0 and are
    // three cells high, so they fill rows 0 to 2; the buttons follow in row 3. Control 3 and
    // control 12 thus share column 3, one above the other.
    std::vector<PadConfig::Placement> expected;
    for (int j = 0; j < 9; ++j)
        expected.push_back({page.controls[j].id, j, 0, std::nullopt, 3});
    for (int k = 0; k < 9; ++k)
        expected.push_back({page.controls[9 + k].id, k, 3, std::nullopt, std::nullopt});
    // There is one layout for each of four device classes, in this order, and all use the same
    // grid of 9 columns by 4 rows with identical placements.
    ASSERT_EQ(page.layouts.size(), 4u);
    const PadConfig::DeviceClass devices[] = {PadConfig::DeviceClass::phonePortrait,
        PadConfig::DeviceClass::phoneLandscape, PadConfig::DeviceClass::padPortrait, PadConfig::DeviceClass::padLandscape};
    for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(page.layouts[d].device, devices[d]);
        EXPECT_EQ(page.layouts[d].columns, 9);
        EXPECT_EQ(page.layouts[d].rows, 4);
        EXPECT_EQ(page.layouts[d].placements, expected);
    }
    // A device class without a layout gives a null pointer, so a caller has to check the result
    // before using it.
    EXPECT_EQ(page.layout(PadConfig::DeviceClass::unknown), nullptr);
}

// Adding the mixer twice must not produce a shared id, neither between the two profiles nor among
// the profile, its page and its controls.
TEST(Palette, DawMixerIdsAreDistinctWithinAndAcrossCalls)
{
    std::set<std::string> seen;
    std::size_t count = 0;
    for (int call = 0; call < 2; ++call) {
        const PadConfig::Profile scene = Palette::dawMixerProfile();
        seen.insert(scene.id);
        seen.insert(scene.pages[0].id);
        // Counts the profile and its page; the loop adds the 18 controls. Two calls make 40 ids,
        // and since a set drops duplicates, one repeated id would leave it smaller than the count.
        count += 2;
        for (const auto& c : scene.pages[0].controls) {
            seen.insert(c.id);
            ++count;
        }
    }
    EXPECT_EQ(seen.size(), count);
}
