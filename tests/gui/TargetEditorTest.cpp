/*
 * Operates the editor for a value target through its widgets and checks what lands in an optional
 * target that the test owns. The Editor helper binds the widget to that value, counts the writes
 * and records the strip numbers reported. Starting values and expected results are both written as
 * JSON and decoded the same way. Tests pick a kind by its row text or step and type in the fields,
 * then compare the value and a five-character code of the visible groups.
 */
#include "gui/selection/MidiEditor.h"
#include "gui/selection/NumberStepper.h"
#include "gui/selection/TargetEditor.h"
#include "model/Json.h"
#include "support/PopupPick.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace corvane {
namespace {

using Kind = PadConfig::ValueTarget::Kind;

// Uses the program's own decoder, which lets a case name a kind as plain text, even one the picker
// has no row for, such as futureKind.
OptionalTarget target(const char* json)
{
    return PadConfig::ValueTarget::decode(Json::parse(json));
}

// An editor over a target the test owns, as the tool editor sheet uses it.
struct Editor {
    OptionalTarget value;
    int writes = 0;
    std::vector<int> strips;
    // Declared last so that it is destroyed first, while the value, the counter and the strip list
    // that its callbacks use still exist.
    std::unique_ptr<TargetEditor> editor;

    Editor(OptionalTarget initial, bool allowNone, bool showKind, std::vector<std::string> inputs = {})
        : value(std::move(initial))
    {
        // Both callbacks capture this, so an Editor has to stay at the address where it was built;
        // moving it would leave them pointing at the old object.
        editor = std::make_unique<TargetEditor>(
            TargetBinding::of(value, [this] { ++writes; }), std::move(inputs), allowNone, showKind,
            [this](int n) { strips.push_back(n); }, TargetEditor::Ports{"Corvane", "Corvane MCU"});
        // Child widgets report isVisible only once their window is shown, and groups() relies on
        // that for the picker.
        editor->show();
    }
    // A failed assertion leaves only this helper, not the calling test, which goes on with the
    // kind unchanged.
    void choose(const QString& row)
    {
        ASSERT_TRUE(test::pickRow(editor->kindPicker(), row)) << row.toStdString();
    }
    // Which groups are shown: picker, input field, input list, MIDI, strip.
    std::string groups() const
    {
        std::string s;
        // The picker does not exist when the editor is built without it, hence the null check
        // first. An absent or hidden group gives a dash in its fixed place: "K--M-" is the picker
        // with the MIDI group.
        s += editor->kindPicker() && editor->kindPicker()->isVisible() ? "K" : "-";
        s += editor->rowShown(editor->inputField()) ? "I" : "-";
        s += editor->rowShown(editor->inputPicker()) ? "L" : "-";
        s += editor->rowShown(editor->midiEditor()) ? "M" : "-";
        s += editor->rowShown(editor->stripStepper()) ? "S" : "-";
        return s;
    }
};

TEST(TargetEditor, ShowsTheGroupsOfTheTargetsKindAndNamesItsKind)
{
    struct Row {
        const char* target; // "" for none
        const char* groups;
        const char* picked; // the picker's text, "" for no selection
    };
    const Row rows[] = {
        {"", "K----", "なし"},
        {R"({"kind":"systemVolume"})", "K----", "PC の音量"},
        {R"({"kind":"brightness"})", "K----", "画面の明るさ"},
        {R"({"kind":"scroll","input":"horizontal"})", "K----", "マウスのスクロール（左右）"},
        {R"({"kind":"obsInputVolume","input":"Mic"})", "KIL--", "OBS の音源の音量"},
        {R"({"kind":"midiCC"})", "K--M-", "MIDI CC"},
        {R"({"kind":"mcuFader"})", "K---S", "DAW のフェーダー（Mackie Control）"},
        {R"({"kind":"futureKind"})", "K----", ""},
    };
    for (const Row& row : rows) {
        Editor e(*row.target ? target(row.target) : std::nullopt, true, true, {"Desktop", "Mic"});
        EXPECT_EQ(e.groups(), row.groups) << row.target;
        EXPECT_EQ(e.editor->kindPicker()->currentText().toStdString(), row.picked) << row.target;
        EXPECT_EQ(e.writes, 0) << "showing never writes: " << row.target;
    }

    // The inspector's form: no picker, no "なし".
    Editor inspector(target(R"({"kind":"obsInputVolume","input":"Mic"})"), false, false);
    EXPECT_FALSE(inspector.editor->kindPicker());
    EXPECT_EQ(inspector.groups(), "-I---"); // no input list without OBS inputs
    // Without a target and without a row for none, the picker has nothing to select and stays at
    // index -1.
    Editor noNone(std::nullopt, false, true);
    EXPECT_EQ(noNone.editor->kindPicker()->findText(QStringLiteral("なし")), -1);
    EXPECT_EQ(noNone.editor->kindPicker()->currentIndex(), -1);
}

// A kind the picker offers no choice for is named by a row of its own while the target has it:
// choosing that row keeps the target, and the row goes once another kind is chosen.
TEST(TargetEditor, AKindWithoutAChoiceHasARowOnlyWhileTheTargetHasIt)
{
    Editor e(target(R"({"kind":"mcuFader","midi":{"channel":3,"controller":0}})"), true, true);
    QComboBox* kind = e.editor->kindPicker();
    const QString daw = QStringLiteral("DAW のフェーダー（Mackie Control）");
    // Four standing rows plus the extra one for mcuFader; the count falls back to 4 once MIDI CC
    // is chosen.
    EXPECT_EQ(kind->count(), 5);
    e.choose(daw);
    // Picking the row of the present kind must not count as a change of kind, which would reset
    // the MIDI part and lose channel 3.
    EXPECT_EQ(e.value, target(R"({"kind":"mcuFader","midi":{"channel":3,"controller":0}})"));
    EXPECT_EQ(e.editor->stripStepper()->value(), 3);
    e.choose(QStringLiteral("MIDI CC"));
    EXPECT_EQ(kind->findText(daw), -1);
    EXPECT_EQ(kind->count(), 4);
    EXPECT_EQ(kind->currentText(), QStringLiteral("MIDI CC"));
    EXPECT_EQ(e.groups(), "K--M-");
}

TEST(TargetEditor, KindChoicesKeepTheInputAndResetMidi)
{
    Editor e(target(R"({"kind":"midiCC","input":"Mic","midi":{"channel":4,"controller":20}})"), true, true);
    EXPECT_EQ(e.editor->midiEditor()->channelStepper()->value(), 4);
    e.choose(QStringLiteral("PC の音量"));
    // A change of kind drops channel 4 and controller 20 but carries the input along. Coming back
    // to MIDI CC therefore starts from channel 1, controller 1, with "Mic" still there.
    EXPECT_EQ(e.value, target(R"({"kind":"systemVolume","input":"Mic"})"));
    EXPECT_EQ(e.groups(), "K----");
    e.choose(QStringLiteral("MIDI CC"));
    EXPECT_EQ(e.value, target(R"({"kind":"midiCC","input":"Mic","midi":{"channel":1,"controller":1}})"));
    e.choose(QStringLiteral("OBS の音源の音量"));
    EXPECT_EQ(e.editor->inputField()->text(), QStringLiteral("Mic"));
    e.choose(QStringLiteral("なし"));
    // Choosing none clears the whole optional, including the input that the other changes kept.
    EXPECT_FALSE(e.value);
    EXPECT_EQ(e.groups(), "K----");
}

TEST(TargetEditor, InputFieldAndListWriteTheName)
{
    Editor e(target(R"({"kind":"obsInputVolume","input":"Gone"})"), false, false, {"Desktop", "Mic"});
    EXPECT_EQ(e.editor->inputPicker()->currentIndex(), -1); // not in the list
    QLineEdit* field = e.editor->inputField();
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(e.value->input, std::optional<std::string>("")); // emptied, not absent
    QTest::keyClicks(field, "Mi");
    EXPECT_EQ(e.value->input, std::optional<std::string>("Mi"));
    EXPECT_EQ(field->cursorPosition(), 2);
    // Emitted by hand because a combo box sends activated only for a user's choice, not when code
    // sets the index. Row 1 is "Mic".
    emit e.editor->inputPicker()->activated(1);
    EXPECT_EQ(e.value->input, std::optional<std::string>("Mic"));
    EXPECT_EQ(field->text(), QStringLiteral("Mic"));
    EXPECT_EQ(e.editor->inputPicker()->currentText(), QStringLiteral("Mic"));
}

TEST(TargetEditor, MidiEditsKeepTheKindAndShowNoValue)
{
    Editor e(target(R"({"kind":"midiCC"})"), false, false);
    MidiEditor* midi = e.editor->midiEditor();
    EXPECT_FALSE(midi->valueStepper());
    // A target without a MIDI part is shown as controller 1. The first step then writes a complete
    // part, with the channel filled in as 1.
    EXPECT_EQ(midi->numberStepper()->value(), 1);
    midi->numberStepper()->stepUp();
    EXPECT_EQ(e.value, target(R"({"kind":"midiCC","midi":{"channel":1,"controller":2}})"));
}

TEST(TargetEditor, StripStepperWritesTheStripAndReportsIt)
{
    Editor e(target(R"({"kind":"mcuFader"})"), false, false);
    NumberStepper* strip = e.editor->stripStepper();
    EXPECT_EQ(strip->value(), 1);
    EXPECT_EQ(strip->label(), QStringLiteral("1 本目（バンクで 8 本ずつずれる）"));
    EXPECT_FALSE(strip->downButton()->isEnabled());
    EXPECT_TRUE(e.editor->stripHelpLabel()->text().contains(QStringLiteral("「Corvane MCU」を選びます")));
    strip->stepUp();
    // The strip number is stored as the MIDI channel, with controller 0.
    EXPECT_EQ(e.value, target(R"({"kind":"mcuFader","midi":{"channel":2,"controller":0}})"));
    EXPECT_EQ(e.strips, std::vector<int>{2});
    // Ten steps from strip 2 would reach 12, but the stepper stops at 9, the master strip, and
    // disables its up button.
    for (int i = 0; i < 10; ++i)
        strip->stepUp();
    EXPECT_EQ(e.value->midi->channel, 9);
    EXPECT_EQ(strip->label(), QStringLiteral("マスター"));
    EXPECT_FALSE(strip->upButton()->isEnabled());
    EXPECT_EQ(e.strips.back(), 9);

    // A stored strip outside 1…9 is shown held in range and not written back.
    Editor odd(target(R"({"kind":"mcuFader","midi":{"channel":4000000000,"controller":0,"value":5}})"), false, false);
    // 4000000000 does not fit a signed 32-bit int. Wrapped, it would be -294967296 and be held at
    // strip 1; the master label shows that it is limited from above, to 9.
    EXPECT_EQ(odd.editor->stripStepper()->label(), QStringLiteral("マスター"));
    EXPECT_EQ(odd.writes, 0);
}

} // namespace
} // namespace corvane
