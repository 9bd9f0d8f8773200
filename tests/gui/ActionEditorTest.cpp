/*
 * Drives the action editor with simulated clicks and key presses, then checks the action that
 * results, the number of writes it took and what the fields show afterwards. The first fixture
 * binds the editor to an action it holds itself and counts writes through the binding's callback.
 * The second binds it to the selected control of a settings model and steps a test clock past the
 * autosave, so edits travel from the draft to the receiver's stored config. Choosing another kind
 * swaps the field widgets, and the old ones go by deferred deletion, so tests flush those
 * deletions before asserting that a field is gone.
 */
#include "gui/selection/ActionEditor.h"

#include "editor/SettingsModel.h"
#include "gui/canvas/Beep.h"
#include "gui/selection/KeyCapture.h"
#include "gui/selection/KeyRecorder.h"
#include "gui/selection/MacroEditor.h"
#include "gui/selection/McuButtonEditor.h"
#include "gui/selection/MidiEditor.h"
#include "gui/selection/NumberStepper.h"
#include "support/FakeChooser.h"
#include "support/FakeToolboxItems.h"
#include "support/PopupPick.h"
#include "support/ReceiverHarness.h"
#include "support/XcbKeyboard.h"
#include "toolbox/ActionRules.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace corvane {
namespace {

using Action = PadConfig::Action;
using Kind = PadConfig::ActionKind;

// Sets nothing but the kind. Comparing an action with make(kind) therefore also proves that no
// keys, url or other payload is left in it.
Action make(Kind kind)
{
    Action a;
    a.kind = kind;
    return a;
}

// An editor over an action the test holds, as the tool sheet's working copy is held.
class ActionEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The installed function captures this fixture, so the previous one is kept here and put
        // back in TearDown. Otherwise a later beep would call into a destroyed test.
        restoreBeep = setBeepFunction([this] { ++beeps; });
    }
    void TearDown() override
    {
        editor.reset();
        setBeepFunction(restoreBeep);
    }

    // May be called several times in one test. Each call replaces the action and the editor, so
    // widget pointers from an earlier editor dangle, while writes and beeps keep their counts.
    // Tests that open twice and count writes reset the counter themselves.
    void open(std::optional<Action> start, bool allowNone = false, std::vector<std::string> scenes = {})
    {
        action = std::move(start);
        ActionEditorServices services;
        // Read at the moment of the call, so a test can change or clear volume while the editor is
        // open.
        services.readSystemVolume = [this] { return volume; };
        services.appControl = [this](const QUrl& url) { return toolbox.appControl(url); };
        services.midiPortName = "Corvane (試験)";
        services.mackiePortName = "Corvane MCU (試験)";
        editor = std::make_unique<ActionEditor>(ActionBinding::of(action, [this] { ++writes; }), services,
                                                std::move(scenes), allowNone, true);
        editor->resize(420, 300);
        editor->show();
        // A failed ASSERT leaves this helper but not the test that called it; the test continues
        // with whatever state was reached.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    }
    // Deletes widgets released with deleteLater at once. QCoreApplication::processEvents would not
    // do it, because Qt holds deferred deletions back until control returns to the event loop.
    void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // May replace the fields below the picker, so fetch field pointers after this call, not before
    // it.
    void pick(const QString& label) { EXPECT_TRUE(test::pickRow(editor->kindPicker(), label)) << label.toStdString(); }
    template <typename T>
    T* field(const char* name)
    {
        // The expectation records a failure without stopping the test. To check that a field is
        // absent, tests call editor->field directly, since this helper would report the null as an
        // error.
        T* w = editor->field<T>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Replaces the whole content and commits it with Return. On the way the field is briefly empty
    // and then holds partial text, so this suits fields that judge their value on commit.
    void type(QLineEdit* edit, const QString& text)
    {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    // Empty stands for "no action", which is different from an action whose payload is empty.
    Boxed<Action> action;
    // 0.456 is not a whole percentage, so a preset taken from it also shows the rounding: 46.
    std::optional<float> volume = 0.456f;
    test::FakeToolboxItems toolbox;
    test::FakeChooser chooser;
    std::unique_ptr<ActionEditor> editor;
    // Counts calls of the binding's callback. It tells "nothing was written" apart from "the same
    // value was written again".
    int writes = 0;
    int beeps = 0;
    std::function<void()> restoreBeep;
};

TEST_F(ActionEditorTest, PickerRowsFollowTheActionAndReplaceIt)
{
    open(std::nullopt, false);
    QComboBox* picker = editor->kindPicker();
    // Without allowNone there are 13 rows; the "なし" row makes it 14 in the second half of this
    // test.
    ASSERT_EQ(picker->count(), 13);
    EXPECT_EQ(picker->currentIndex(), -1); // no action, no "なし": nothing selected
    EXPECT_EQ(editor->field<QWidget>("keys"), nullptr);

    pick(QStringLiteral("ウェブサイト"));
    ASSERT_TRUE(action);
    EXPECT_EQ(action->kind, Kind::openURL);
    EXPECT_EQ(action->url, "https://");
    EXPECT_EQ(field<QLineEdit>("url")->text(), QStringLiteral("https://"));

    pick(QStringLiteral("アプリを閉じる"));
    // The whole action is compared, so anything carried over from the website action that the
    // default lacks would fail here.
    EXPECT_EQ(action, ActionEditor::defaultAction("quitApp"));

    // An unknown kind is still an action: no row is selected, not even "なし", and a note takes the
    // place of the fields until a kind is picked.
    open(make(Kind::unknown), true);
    EXPECT_EQ(editor->kindPicker()->count(), 14);
    EXPECT_EQ(editor->kindPicker()->currentIndex(), -1);
    EXPECT_TRUE(editor->fieldShown("unknownNote"));
    EXPECT_EQ(field<QLabel>("unknownNote")->text(), QStringLiteral("この動作はまだ PC で直せません"));
    pick(QStringLiteral("マウスの操作"));
    EXPECT_EQ(action->mouse, PadConfig::MouseOp::leftClick);
    // The note is only scheduled for deletion by the pick; the lookup below needs it to be really
    // gone.
    settle();
    EXPECT_EQ(editor->field<QWidget>("unknownNote"), nullptr);
    EXPECT_EQ(field<QComboBox>("mouse")->currentText(), QStringLiteral("クリック"));
    pick(QStringLiteral("なし"));
    EXPECT_FALSE(action);
    settle();
    EXPECT_EQ(editor->field<QWidget>("mouse"), nullptr);
}

TEST_F(ActionEditorTest, PressModeKeepsKeysThePickerDropsThemRepickingKeepsThem)
{
    Action a = make(Kind::shortcut);
    // Key 8 with command is what the recorder shows as ⌘C.
    a.keys = PadConfig::KeyStroke{8, {PadModifier::command}};
    open(a);
    EXPECT_EQ(field<KeyRecorder>("keys")->text(), QStringLiteral("⌘C"));
    EXPECT_TRUE(field<QRadioButton>("pressOnce")->isChecked());

    // The radio buttons change the kind between shortcut and hold in place and leave the keys
    // alone, and the picker's row follows. Picking another row instead starts from a fresh action,
    // as the end of this test shows.
    QTest::mouseClick(field<QRadioButton>("pressHeld"), Qt::LeftButton);
    EXPECT_EQ(action->kind, Kind::hold);
    EXPECT_EQ(action->keys, a.keys);
    EXPECT_EQ(editor->kindPicker()->currentText(), QStringLiteral("ホットキー（長押しの間）"));

    // Picking the row that is shown again keeps what the action holds.
    const int before = writes;
    EXPECT_TRUE(test::pickRow(editor->kindPicker(), QStringLiteral("ホットキー（長押しの間）")));
    EXPECT_EQ(action->keys, a.keys);
    EXPECT_EQ(writes, before);

    pick(QStringLiteral("ホットキー"));
    // Equal to a bare shortcut: the keys that survived the press mode are dropped by the picker.
    EXPECT_EQ(action, make(Kind::shortcut));
    EXPECT_EQ(field<KeyRecorder>("keys")->text(), QStringLiteral("押して記録"));
}

TEST_F(ActionEditorTest, AnEmptiedWebAddressBecomesTheFileRow)
{
    Action a = make(Kind::openURL);
    a.url = "https://example.org";
    open(a);
    auto* url = field<QLineEdit>("url");
    EXPECT_FALSE(url->property("flagged").toBool());
    url->selectAll();
    // The first character replaces the selection in one step, so the address is not empty in
    // between. Clearing it first would turn the action into the file row and take this field away
    // while it is being typed into.
    QTest::keyClicks(url, "ftp:x");
    EXPECT_EQ(action->url, "ftp:x"); // stored as typed
    EXPECT_TRUE(url->property("flagged").toBool());
    url->selectAll();
    QTest::keyClick(url, Qt::Key_Backspace);
    EXPECT_EQ(action->url, "");
    // With an empty url the action belongs to the file row, so the address field is replaced by
    // the file fields although the user did not touch the picker.
    settle();
    EXPECT_EQ(editor->field<QLineEdit>("url"), nullptr);
    EXPECT_EQ(field<QLabel>("fileName")->toolTip(), ActionEditor::kUnset);
    EXPECT_EQ(editor->kindPicker()->currentText(), QStringLiteral("ファイル・フォルダを開く"));
}

TEST_F(ActionEditorTest, TheApplicationPanelSetsTheAppAndKeepsQuit)
{
    Action a = *ActionEditor::defaultAction("quitApp");
    a.app = PadConfig::AppRef{"org.example.Old", std::nullopt};
    open(a);
    EXPECT_EQ(field<QLabel>("appName")->text(), ActionEditor::kUnset); // an id alone shows as unset

    PadConfig::Control made;
    made.action = make(Kind::openApp);
    made.action->app = PadConfig::AppRef{"org.example.Editor", "エディタ"};
    // The fake toolbox answers by path. Only this desktop entry yields a control, so the text file
    // chosen below counts as no application.
    toolbox.apps["/usr/share/applications/org.example.Editor.desktop"] = made;

    // The queue is used up one answer per click, in this order: cancelled, not an application,
    // application.
    chooser.apps.push_back(std::nullopt); // cancelled
    chooser.apps.push_back(QUrl::fromLocalFile("/home/u/notes.txt")); // no application entry
    chooser.apps.push_back(QUrl::fromLocalFile("/usr/share/applications/org.example.Editor.desktop"));
    auto* choose = field<QPushButton>("chooseApp");
    QTest::mouseClick(choose, Qt::LeftButton);
    QTest::mouseClick(choose, Qt::LeftButton);
    EXPECT_EQ(action, a);
    // Neither a cancelled panel nor an unusable file may cause a write, not even one of the
    // unchanged action.
    EXPECT_EQ(writes, 0);
    QTest::mouseClick(choose, Qt::LeftButton);
    EXPECT_EQ(chooser.appCalls, 3);
    ASSERT_TRUE(action->app);
    EXPECT_EQ(action->app->bundleId, "org.example.Editor");
    // Only the app is taken over from the toolbox's control. Replacing the whole action would turn
    // "quit the app" into "open the app".
    EXPECT_EQ(action->quit, true);
    EXPECT_EQ(action->kind, Kind::openApp);
    EXPECT_EQ(field<QLabel>("appName")->text(), QStringLiteral("エディタ"));
}

TEST_F(ActionEditorTest, AChosenFolderIsStoredAsAnEncodedFileUrl)
{
    open(ActionEditor::defaultAction("file"));
    EXPECT_EQ(field<QLabel>("fileName")->toolTip(), ActionEditor::kUnset);
    chooser.files.push_back(std::nullopt);
    QTest::mouseClick(field<QPushButton>("chooseFile"), Qt::LeftButton);
    EXPECT_EQ(action->url, "");
    // The name combines a space, Japanese characters, a # and the trailing slash of a folder, each
    // of which could be damaged on the way into a url.
    chooser.files.push_back(QUrl::fromLocalFile(QStringLiteral("/home/u/My Files/写真 #1/")));
    QTest::mouseClick(field<QPushButton>("chooseFile"), Qt::LeftButton);
    // The # has to be stored as %23, because a bare one would start a fragment and cut the path
    // short.
    EXPECT_EQ(action->url, "file:///home/u/My%20Files/%E5%86%99%E7%9C%9F%20%231/");
    EXPECT_EQ(field<QLabel>("fileName")->toolTip(), QStringLiteral("写真 #1"));
    // The tag depends on the url and not just on the kind: a file url belongs to the file row, a
    // web address to the website row.
    EXPECT_EQ(ActionEditor::kindTag(action.toOptional()), "file");
}

TEST_F(ActionEditorTest, TheTextFieldShowsTwoToSixLinesOfJapaneseUnclipped)
{
    open(make(Kind::text));
    auto* text = field<QPlainTextEdit>("text");
    ASSERT_NE(text, nullptr);
    text->setFocus();
    // Typed as an input method commits it, character by character.
    auto typeText = [&](const QString& line) {
        // QTest::keyClicks turns characters into Latin-1 key codes and cannot carry Japanese, so
        // each character is sent as the text of an unknown key.
        for (QChar c : line)
            QTest::sendKeyEvent(QTest::Click, text, Qt::Key_unknown, QString(c), Qt::NoModifier);
    };
    // The bottom of the last line, where the cursor stands after typing it, inside the field.
    auto lastLineShown = [&] {
        // Lets pending layout work finish, so that the height and cursor position read next are
        // current.
        QCoreApplication::processEvents();
        // The scroll bar must also be at 0. Otherwise the last line could be in view because the
        // first ones had scrolled away.
        return text->cursorRect().bottom() < text->viewport()->height() && text->verticalScrollBar()->value() == 0;
    };
    const int empty = text->height();
    typeText(QStringLiteral("あいう"));
    EXPECT_EQ(text->height(), empty); // the first character does not make the field jump
    std::vector<int> heights;
    for (const QString& line : {QStringLiteral("かきく"), QStringLiteral("さしす"), QStringLiteral("たちつ"),
             QStringLiteral("なにぬ"), QStringLiteral("はひふ")}) {
        QTest::keyClick(text, Qt::Key_Return);
        typeText(line);
        // heights[i] belongs to i + 2 lines: the first entry is two lines, the fifth is six. That
        // is why the message below adds 1 to the size after the push.
        heights.push_back(text->height());
        EXPECT_TRUE(lastLineShown()) << heights.size() + 1 << " lines";
    }
    EXPECT_LT(heights[0], heights[1]); // three lines are taller than two
    // A seventh line scrolls: the field stays six lines high.
    QTest::keyClick(text, Qt::Key_Return);
    typeText(QStringLiteral("まみむ"));
    EXPECT_EQ(text->height(), heights.back());
    EXPECT_GT(text->verticalScrollBar()->maximum(), 0);
    // A line that wraps counts as the lines it takes.
    text->setPlainText(QString(60, QChar(0x3042)));
    // Sixty full-width characters need at least three lines in this 420 pixel wide editor, and
    // heights[1] is the height for three. The check after it also limits them to six, as the last
    // line must show without scrolling.
    EXPECT_GE(text->height(), heights[1]);
    text->moveCursor(QTextCursor::End);
    EXPECT_TRUE(lastLineShown());
}

TEST_F(ActionEditorTest, MidiNoteToCcLeavesNoteAbsent)
{
    open(ActionEditor::defaultAction("midiCC"));
    auto* midi = field<MidiEditor>("midi");
    EXPECT_EQ(midi->valueStepper()->label(), QStringLiteral("送る値 127"));
    EXPECT_EQ(midi->numberStepper()->label(), QStringLiteral("CC 番号 1"));
    EXPECT_EQ(midi->help()->text(), QStringLiteral("DAW で MIDI Learn して、このボタン・フェーダーを動かします（MIDI 機器「Corvane (試験)」）"));
    // The values are channel, controller, value, note and mcu, in that order. Note and mcu are
    // absent for a plain CC.
    EXPECT_EQ(action->midi, (PadConfig::MidiCC{1, 1, 127, std::nullopt, std::nullopt})); // stored as shown

    QTest::mouseClick(midi->noteButton(), Qt::LeftButton);
    ASSERT_TRUE(action->midi);
    EXPECT_EQ(*action->midi, (PadConfig::MidiCC{1, 1, 127, true, std::nullopt}));
    EXPECT_EQ(midi->valueStepper()->label(), QStringLiteral("強さ 127"));
    // 59 steps lead from number 1 to 60, which the label names C3.
    for (int i = 0; i < 59; ++i)
        midi->numberStepper()->stepUp();
    EXPECT_EQ(midi->numberStepper()->label(), QStringLiteral("ノート 60（C3）"));
    QTest::mouseClick(midi->ccButton(), Qt::LeftButton);
    // The number stays at 60 across the switch, while note becomes absent instead of false. The
    // record then equals one that was never a note.
    EXPECT_EQ(*action->midi, (PadConfig::MidiCC{1, 60, 127, std::nullopt, std::nullopt}));
    EXPECT_FALSE(action->midi->note.has_value());
}

TEST_F(ActionEditorTest, AMidiRecordOutOfRangeIsShownWithinItAndWrittenAsShown)
{
    Action a = make(Kind::midiCC);
    // Each value lies outside its range and is shown at the nearest bound: channel 40 as 16,
    // controller 300 as 127, value -9 as 0.
    a.midi = PadConfig::MidiCC{40, 300, -9, std::nullopt, std::nullopt};
    open(a);
    auto* midi = field<MidiEditor>("midi");
    EXPECT_EQ(midi->channelStepper()->label(), QStringLiteral("チャンネル 16"));
    EXPECT_EQ(midi->numberStepper()->label(), QStringLiteral("CC 番号 127"));
    EXPECT_EQ(midi->valueStepper()->label(), QStringLiteral("送る値 0"));
    EXPECT_EQ(writes, 0);
    // The step counts from the 127 on display, not from the stored 300, and the write stores the
    // other two values as shown too.
    midi->numberStepper()->stepDown();
    EXPECT_EQ(*action->midi, (PadConfig::MidiCC{16, 126, 0, std::nullopt, std::nullopt}));
}

TEST_F(ActionEditorTest, MackieButtonsByNameAndStrip)
{
    Action a = make(Kind::midiCC);
    a.midi = PadConfig::MidiCC{1, 40, std::nullopt, std::nullopt, true};
    open(a);
    auto* mcu = field<McuButtonEditor>("mcu");
    EXPECT_EQ(mcu->buttonPicker()->currentText(), QStringLiteral("再生"));
    EXPECT_EQ(action->midi->controller, 40); // shown as 再生, kept until a row is chosen
    // A strip is offered just for buttons that exist once per strip, such as mute and solo; play
    // has none.
    EXPECT_FALSE(editor->fieldShown("mcuStrip"));
    EXPECT_EQ(mcu->help()->text(), QStringLiteral("DAW の設定で「Mackie Control」を足し、入力と出力に「Corvane MCU (試験)」を選びます"));

    EXPECT_TRUE(test::pickRow(mcu->buttonPicker(), QStringLiteral("ミュート")));
    // A strip button's number is its base plus the strip counted from 0. Mute starts at 16, so two
    // steps up give 18, labelled as the third strip.
    EXPECT_EQ(action->midi->controller, 16);
    EXPECT_TRUE(editor->fieldShown("mcuStrip"));
    mcu->stripStepper()->stepUp();
    mcu->stripStepper()->stepUp();
    EXPECT_EQ(action->midi->controller, 18);
    EXPECT_EQ(mcu->stripStepper()->label(), QStringLiteral("3 本目"));
    EXPECT_TRUE(test::pickRow(mcu->buttonPicker(), QStringLiteral("ソロ")));
    // The strip is kept when the button changes: solo starts at 8, and the third strip adds 2.
    EXPECT_EQ(action->midi->controller, 10);
    EXPECT_EQ(action->midi->mcu, true);
    EXPECT_EQ(action->midi->channel, 1);
}

TEST_F(ActionEditorTest, VolumePresetAndPercentInput)
{
    open(ActionEditor::defaultAction("system"));
    auto* keys = field<QComboBox>("systemKey");
    EXPECT_EQ(keys->currentText(), QStringLiteral("音量 +"));
    EXPECT_EQ(action->system, PadConfig::SystemKey::volumeUp);
    EXPECT_FALSE(editor->fieldShown("percentSlider"));

    EXPECT_TRUE(test::pickRow(keys, QStringLiteral("消音")));
    EXPECT_EQ(action->system, PadConfig::SystemKey::mute);
    EXPECT_TRUE(test::pickRow(keys, QStringLiteral("プリVol（指定した音量に瞬時に切り替える）")));
    // The preset starts from the current system volume, 0.456 rounded to 46 percent. A key and a
    // percentage exclude each other, so the system key is cleared.
    EXPECT_EQ(action->percent, 46);
    EXPECT_FALSE(action->system);
    EXPECT_TRUE(editor->fieldShown("percentSlider"));
    auto* percent = field<QLineEdit>("percentField");
    EXPECT_EQ(percent->text(), QStringLiteral("46"));

    // The slider counts in tenths of a percent over 0 to 1000, while the action stores whole
    // percents: 335 is 33.5 and is stored as 34.
    field<QSlider>("percentSlider")->setValue(335); // 33.5
    EXPECT_EQ(action->percent, 34);
    EXPECT_EQ(percent->text(), QStringLiteral("34"));
    // Numbers out of range are accepted and clamped: 150 becomes 100, and -5 below becomes 0.
    type(percent, QStringLiteral("150"));
    EXPECT_EQ(action->percent, 100);
    EXPECT_EQ(percent->text(), QStringLiteral("100"));
    type(percent, QStringLiteral("-5"));
    EXPECT_EQ(action->percent, 0);
    const int before = writes;
    type(percent, QStringLiteral("abc"));
    // One beep for three letters shows that the text is judged on commit, not on each key. The
    // rejected text is replaced by the stored value and nothing is written.
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(writes, before);
    EXPECT_EQ(action->percent, 0);
    EXPECT_EQ(percent->text(), QStringLiteral("0"));

    volume = 0.7f;
    QTest::mouseClick(field<QPushButton>("currentVolume"), Qt::LeftButton);
    EXPECT_EQ(action->percent, 70);
    // With no readable volume the button leaves the preset at 70. Choosing the preset row anew, at
    // the end of this test, has no earlier percentage to keep and falls back to 30.
    volume.reset();
    QTest::mouseClick(field<QPushButton>("currentVolume"), Qt::LeftButton);
    EXPECT_EQ(action->percent, 70);

    // The label uses the minus sign U+2212, not the ASCII hyphen, so the row would not be found
    // with a typed "-".
    EXPECT_TRUE(test::pickRow(keys, QStringLiteral("音量 \u2212")));
    EXPECT_EQ(action->system, PadConfig::SystemKey::volumeDown);
    EXPECT_FALSE(action->percent);
    EXPECT_FALSE(editor->fieldShown("percentSlider"));
    EXPECT_TRUE(test::pickRow(keys, QStringLiteral("プリVol（指定した音量に瞬時に切り替える）")));
    EXPECT_EQ(action->percent, 30); // unreadable volume
}

TEST_F(ActionEditorTest, StoredPercentOutOfRangeIsShownClampedAndNotWritten)
{
    Action a = make(Kind::system);
    // Beyond what a 32-bit integer holds. The field shows 100 and the slider 1000, its top in
    // tenths, but the stored number stays as it is until the user edits it.
    a.percent = 9'000'000'000;
    open(a);
    EXPECT_EQ(field<QLineEdit>("percentField")->text(), QStringLiteral("100"));
    EXPECT_EQ(field<QSlider>("percentSlider")->value(), 1000);
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(action, a);
}

TEST_F(ActionEditorTest, TheObsTargetOutlivesAChangeOfOperation)
{
    open(ActionEditor::defaultAction("obs"), false, {"配信中", "休憩"});
    auto* ops = field<QComboBox>("obsOp");
    EXPECT_EQ(ops->currentText(), QStringLiteral("録画 開始/停止"));
    // Toggling the recording needs no target, so the field is hidden.
    EXPECT_FALSE(editor->fieldShown("obsTarget"));
    EXPECT_EQ(action->obs, (OBSCommand{OBSCommand::Op::toggleRecord, std::nullopt}));

    EXPECT_TRUE(test::pickRow(ops, QStringLiteral("シーン切り替え")));
    EXPECT_EQ(action->obs, (OBSCommand{OBSCommand::Op::setScene, std::nullopt}));
    EXPECT_TRUE(editor->fieldShown("obsTarget"));
    EXPECT_EQ(editor->labelOf("obsTarget"), QStringLiteral("シーン名"));
    EXPECT_TRUE(editor->fieldShown("obsScenes"));
    auto* scenes = field<QComboBox>("obsScenes");
    // The action has no target yet, so no scene may look chosen; a selected row would claim a
    // value that is not stored.
    EXPECT_EQ(scenes->currentIndex(), -1);
    EXPECT_TRUE(test::pickRow(scenes, QStringLiteral("休憩")));
    EXPECT_EQ(action->obs->target, "休憩");
    EXPECT_EQ(field<QLineEdit>("obsTarget")->text(), QStringLiteral("休憩"));

    EXPECT_TRUE(test::pickRow(ops, QStringLiteral("録画 開始/停止")));
    // The target stays in the action while its field is hidden, so going through another operation
    // does not lose the scene name.
    EXPECT_EQ(action->obs, (OBSCommand{OBSCommand::Op::toggleRecord, "休憩"}));
    EXPECT_FALSE(editor->fieldShown("obsTarget"));
    EXPECT_TRUE(test::pickRow(ops, QStringLiteral("音源を指定してミュート")));
    EXPECT_TRUE(editor->fieldShown("obsTarget"));
    // The list of known scenes belongs to scene switching alone. A sound source uses the same
    // target field under another label.
    EXPECT_FALSE(editor->fieldShown("obsScenes"));
    EXPECT_EQ(editor->labelOf("obsTarget"), QStringLiteral("音源名"));
    QLineEdit* target = field<QLineEdit>("obsTarget");
    target->selectAll();
    QTest::keyClick(target, Qt::Key_Backspace);
    EXPECT_EQ(action->obs->target, ""); // emptied, not absent

    open(ActionEditor::defaultAction("obs"));
    EXPECT_TRUE(test::pickRow(field<QComboBox>("obsOp"), QStringLiteral("シーン切り替え")));
    EXPECT_TRUE(editor->fieldShown("obsTarget"));
    EXPECT_FALSE(editor->fieldShown("obsScenes")); // no known scenes
}

// The row a picker shows is stored when chosen where nothing is stored, and changes nothing
// where it is; every pick here is a click on the row of the open list.
TEST_F(ActionEditorTest, TheRowShownStoresWhatItShowsWhereNothingIsStoredAndNothingElse)
{
    using Op = OBSCommand::Op;
    auto with = [](Kind kind, const std::function<void(Action&)>& set) {
        Action a = make(kind);
        set(a);
        return a;
    };
    const QString record = QString::fromStdString(OBSCommand::label(Op::toggleRecord));
    const QString stream = QString::fromStdString(OBSCommand::label(Op::toggleStream));
    // One pick in one picker. Row is both the text expected on opening and the row then clicked,
    // so after differs from start just where the shown row was not yet stored.
    struct Case {
        const char* what;
        Action start;
        const char* picker;
        QString row;
        Action after;
    };
    // The first three cases show a row that the action does not hold, so the click must store it.
    // For the Mackie case, number 40 is displayed as play and becomes play's own number, 94. In
    // the others start and after are equal and the click must change nothing.
    const Case cases[] = {
        {"obs without an operation", make(Kind::obs), "obsOp", record,
         with(Kind::obs, [](Action& a) { a.obs = OBSCommand{Op::toggleRecord, std::nullopt}; })},
        {"system without a key", make(Kind::system), "systemKey", QStringLiteral("音量 +"),
         with(Kind::system, [](Action& a) { a.system = PadConfig::SystemKey::volumeUp; })},
        {"Mackie note no row has", with(Kind::midiCC, [](Action& a) { a.midi = PadConfig::MidiCC{1, 40, {}, {}, true}; }),
         "mcuButton", QStringLiteral("再生"),
         with(Kind::midiCC, [](Action& a) { a.midi = PadConfig::MidiCC{1, 94, {}, {}, true}; })},
        {"stored operation", with(Kind::obs, [](Action& a) { a.obs = OBSCommand{Op::toggleStream, "x"}; }), "obsOp",
         stream, with(Kind::obs, [](Action& a) { a.obs = OBSCommand{Op::toggleStream, "x"}; })},
        {"stored key", with(Kind::system, [](Action& a) { a.system = PadConfig::SystemKey::mute; }), "systemKey",
         QStringLiteral("消音"), with(Kind::system, [](Action& a) { a.system = PadConfig::SystemKey::mute; })},
        {"stored preset", with(Kind::system, [](Action& a) { a.percent = 40; }), "systemKey",
         QStringLiteral("プリVol（指定した音量に瞬時に切り替える）"), with(Kind::system, [](Action& a) { a.percent = 40; })},
        {"stored mouse", with(Kind::system, [](Action& a) { a.mouse = PadConfig::MouseOp::rightClick; }), "mouse",
         QString::fromStdString(actionRules::mouseOpLabel(PadConfig::MouseOp::rightClick)),
         with(Kind::system, [](Action& a) { a.mouse = PadConfig::MouseOp::rightClick; })},
        {"stored strip button", with(Kind::midiCC, [](Action& a) { a.midi = PadConfig::MidiCC{1, 18, {}, {}, true}; }),
         "mcuButton", QStringLiteral("ミュート"),
         with(Kind::midiCC, [](Action& a) { a.midi = PadConfig::MidiCC{1, 18, {}, {}, true}; })},
        {"stored kind with keys",
         with(Kind::toggle, [](Action& a) { a.keys = PadConfig::KeyStroke{0, {PadModifier::control}}; }), "kind",
         QStringLiteral("ホットキーの切り替え"),
         with(Kind::toggle, [](Action& a) { a.keys = PadConfig::KeyStroke{0, {PadModifier::control}}; })},
    };
    for (const Case& c : cases) {
        open(c.start);
        // Opening another editor does not reset the counter, so each case starts it from zero.
        writes = 0;
        QComboBox* picker = field<QComboBox>(c.picker);
        ASSERT_TRUE(picker) << c.what;
        EXPECT_EQ(picker->currentText(), c.row) << c.what;
        EXPECT_TRUE(test::pickRow(picker, c.row)) << c.what;
        EXPECT_EQ(action, c.after) << c.what;
        // One write where the row was not stored, none where it was. The count also catches a
        // rewrite of an equal value, which the comparison above cannot see.
        EXPECT_EQ(writes, c.after == c.start ? 0 : 1) << c.what;
    }

    // A MIDI action without its record: the segment shown stores the record shown, once.
    open(make(Kind::midiCC));
    writes = 0;
    // The first click stores the record that was merely displayed. The second finds it stored and
    // adds no write, hence the total of 1.
    QTest::mouseClick(field<MidiEditor>("midi")->ccButton(), Qt::LeftButton);
    EXPECT_EQ(action->midi, (PadConfig::MidiCC{1, 1, 127, std::nullopt, std::nullopt}));
    QTest::mouseClick(field<MidiEditor>("midi")->ccButton(), Qt::LeftButton);
    EXPECT_EQ(writes, 1);
}

// Every kind chosen in "動作" holds what its editor shows: choosing any row shown below it then
// changes nothing.
TEST_F(ActionEditorTest, EveryKindChosenStoresWhatItsEditorShows)
{
    open(std::nullopt, true, {"配信中"});
    QComboBox* kinds = editor->kindPicker();
    for (int row = 0; row < kinds->count(); ++row) {
        const QString label = kinds->itemText(row);
        ASSERT_TRUE(test::pickRow(kinds, label)) << label.toStdString();
        // Removes the previous kind's widgets first, or findChildren below could still return
        // their combo boxes.
        settle();
        // Each row carries its kind's tag as item data, and that tag is what defaultAction takes.
        EXPECT_EQ(action.toOptional(), ActionEditor::defaultAction(kinds->itemData(row).toString().toStdString()))
            << label.toStdString();
        const int before = writes;
        for (QComboBox* shown : editor->findChildren<QComboBox*>()) {
            // Skips the kind picker itself, lists with no row selected, such as scenes without a
            // target, and pickers the current kind hides. None of these shows a value that should
            // already be stored.
            if (shown == kinds || shown->currentIndex() < 0 || !shown->isVisibleTo(editor.get()))
                continue;
            EXPECT_TRUE(test::pickRow(shown, shown->currentText())) << label.toStdString();
            EXPECT_EQ(writes, before) << label.toStdString() << " / " << shown->objectName().toStdString();
        }
        if (auto* midi = editor->field<MidiEditor>("midi")) {
            // A new MIDI action is a CC, so the CC button is the segment already shown and
            // clicking it must not write.
            QTest::mouseClick(midi->ccButton(), Qt::LeftButton);
            EXPECT_EQ(writes, before) << label.toStdString();
        }
    }
}

// The inspector's use: a slot of the selected control, written through the model, with the
// 0.4 s autosave reloading the draft underneath.
class ActionEditorOnModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The capture code keeps a pointer to this fixture's layout, so TearDown has to clear it
        // before the member is destroyed.
        KeyCapture::setKeyboardLayout(&layout);
        PadConfig config;
        PadConfig::Profile profile("p");
        profile.name = "Scene";
        PadConfig::Page page("g");
        page.name = "1";
        PadConfig::Control text("a");
        text.title = "Text";
        text.action = make(Kind::text);
        PadConfig::Control macro("b");
        macro.title = "Macro";
        macro.action = make(Kind::macro);
        // Two controls of different kinds on one page, so changing the selection also changes
        // which fields the editor needs.
        page.controls = {text, macro};
        profile.pages = {page};
        config.profiles = {profile};
        // The config is stored before the start, so that the receiver comes up with both controls.
        h.store(config);
        Receiver& receiver = h.start();
        model = std::make_unique<SettingsModel>(receiver, h.time, toolbox);
        // A binding that follows the selection, so one editor serves every control here.
        ActionBinding selected;
        // The selection is looked up on each read and write instead of being captured once. With
        // nothing selected, a read gives no action and a write is dropped.
        selected.get = [this]() -> ActionBinding::Action {
            const auto ref = model->selectedControlRef();
            return ref ? ActionBinding::control(*model, *ref, &PadConfig::Control::action).read() : std::nullopt;
        };
        selected.set = [this](ActionBinding::Action action) {
            if (const auto ref = model->selectedControlRef())
                ActionBinding::control(*model, *ref, &PadConfig::Control::action).write(std::move(action));
        };
        editor = std::make_unique<ActionEditor>(selected, ActionEditorServices::of(receiver, toolbox),
                                                std::vector<std::string>{}, false, true);
        // What the inspector does: a new selection is a new subject; any change is re-read.
        QObject::connect(model.get(), &SettingsModel::controlIdChanged, editor.get(),
                         [this] { editor->setSubject(model->controlId().value_or("") + ":action"); });
        // A refresh re-reads the same subject and has to keep the widgets, since it also runs
        // after the user's own typing. Only a changed subject key, made of the control id and
        // ":action", stands for another control.
        QObject::connect(model.get(), &SettingsModel::draftChanged, editor.get(), [this] { editor->refresh(); });
        // Done after both connections, so that this first selection already reaches the editor
        // through the signal.
        model->setControlId("a");
        editor->resize(480, 320);
        editor->show();
        editor->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        // The native window exists once the widget has been shown, so the simulated keyboard gets
        // its target last.
        keys.setTarget(editor->windowHandle());
    }
    void TearDown() override
    {
        // The editor goes first, while the model, the toolbox and the keyboard layout it may use
        // are still there.
        editor.reset();
        KeyCapture::setKeyboardLayout(nullptr);
    }
    // Looks in the receiver's config, not in the model's draft, so an edit appears here after the
    // autosave. Null if no control has the id.
    const PadConfig::Control* stored(const std::string& id) { return h.receiver->config().findControl(id); }

    test::FakeKeyboardLayout layout;
    test::XcbKeyboard keys{nullptr};
    // Members are destroyed in reverse order. The model uses the receiver and the clock of this
    // harness, so the harness has to be declared before it, and the model before the editor.
    test::ReceiverHarness h;
    test::FakeToolboxItems toolbox;
    std::unique_ptr<SettingsModel> model;
    std::unique_ptr<ActionEditor> editor;
};

TEST_F(ActionEditorOnModelTest, TypingAcrossTheAutosaveKeepsTheFieldAndCursor)
{
    auto* text = editor->field<QPlainTextEdit>("text");
    ASSERT_NE(text, nullptr);
    text->setFocus();
    QTest::keyClicks(text, "hello");
    QTextCursor cursor = text->textCursor();
    // Position 2 lies between "he" and "llo". Typing X there leaves the cursor at 3, a place that
    // setting the text again on reload would lose.
    cursor.setPosition(2);
    text->setTextCursor(cursor);
    QTest::keyClicks(text, "X");
    // The draft changes with each key; the receiver's copy follows only when the clock passes the
    // autosave.
    EXPECT_EQ(model->selectedControl()->action->text, "heXllo");

    h.time.advance(400ms); // saved, sent and reloaded
    ASSERT_NE(stored("a"), nullptr);
    EXPECT_EQ(stored("a")->action->text, "heXllo");
    // The same widget, not an equal new one: rebuilding it on reload would drop the focus and
    // interrupt typing.
    EXPECT_EQ(editor->field<QPlainTextEdit>("text"), text);
    EXPECT_EQ(text->textCursor().position(), 3);
    EXPECT_TRUE(text->hasFocus());
    // Typed at position 3, so Y lands right after X. This proves the kept cursor is the one that
    // input really uses.
    QTest::keyClicks(text, "Y");
    EXPECT_EQ(text->toPlainText(), QStringLiteral("heXYllo"));

    // Emptied text is stored as the empty text.
    text->selectAll();
    QTest::keyClick(text, Qt::Key_Backspace);
    h.time.advance(400ms);
    EXPECT_EQ(stored("a")->action->text, "");
}

TEST_F(ActionEditorOnModelTest, ARecordingSurvivesItsWritesAndEndsWithTheSelection)
{
    model->setControlId("b");
    auto* macro = editor->field<MacroEditor>("macro");
    ASSERT_NE(macro, nullptr);
    QTest::mouseClick(macro->recordButton(), Qt::LeftButton);
    keys.chord({"Super_L"}, "c");
    // The autosave runs between the two chords, so the reload happens while the recording is still
    // going on.
    h.time.advance(400ms);
    keys.chord({"Super_L"}, "v");
    EXPECT_EQ(editor->field<MacroEditor>("macro"), macro);
    EXPECT_TRUE(macro->recording());
    ASSERT_TRUE(model->selectedControl()->action->steps);
    // One step per chord: the first survived the reload and the second was added to it.
    EXPECT_EQ(model->selectedControl()->action->steps->size(), 2u);

    model->setControlId("a");
    // Capture must end as soon as the selection changes. Otherwise the next keys would still be
    // taken for a control that is no longer shown.
    EXPECT_FALSE(KeyCapture::isCapturing());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(editor->field<MacroEditor>("macro"), nullptr);
    ASSERT_NE(editor->field<QPlainTextEdit>("text"), nullptr);
    // Keys go back to the window: nothing more is recorded.
    keys.chord({"Super_L"}, "c");
    // Waits out another autosave, so that a step wrongly recorded after the change would have
    // reached the stored config by now.
    h.time.advance(400ms);
    EXPECT_EQ(stored("b")->action->steps->size(), 2u);
}

TEST_F(ActionEditorOnModelTest, WithoutASelectionNothingIsShownOrWritten)
{
    model->setControlId(std::nullopt);
    EXPECT_EQ(editor->kindPicker()->currentIndex(), -1);
    // The picker can still be used without a selection. The pick reaches the binding's setter,
    // which finds no control, so the draft stays unmodified.
    EXPECT_TRUE(test::pickRow(editor->kindPicker(), editor->kindPicker()->itemText(1)));
    EXPECT_FALSE(model->dirty());
}

} // namespace
} // namespace corvane
