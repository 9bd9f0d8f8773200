/*
 * Exercises the macro editor as a user would: recording a run of keys, adding, removing and
 * editing rows, and typing waits. The editor reads and stores the whole step list through two
 * callbacks, so each test compares the fixture's list with what the widgets show. Key events go in
 * through a simulated X11 keyboard, while refused waits are observed through a replaced beep
 * function. Keyboard layout and beep are global, so they are set before the editor exists and put
 * back after it is gone.
 */
#include "gui/selection/MacroEditor.h"

#include "gui/canvas/Beep.h"
#include "gui/selection/KeyCapture.h"
#include "gui/selection/KeyRecorder.h"
#include "support/XcbKeyboard.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace corvane {
namespace {

using Steps = MacroEditor::Steps;
using Step = PadConfig::MacroStep;

// The default delay of 30 matches what the editor gives to the steps it creates, so expected steps
// can leave it out.
Step keyStep(std::uint16_t code, std::vector<PadModifier> modifiers, std::optional<std::int64_t> delay = 30)
{
    Step s;
    s.action.kind = PadConfig::ActionKind::shortcut;
    s.action.keys = PadConfig::KeyStroke{code, std::move(modifiers)};
    s.delayMs = delay;
    return s;
}

// Text that is absent and text that is empty are different values here, and so are a missing delay
// and a delay of 30.
Step textStep(std::optional<std::string> text, std::optional<std::int64_t> delay = 30)
{
    Step s;
    s.action.kind = PadConfig::ActionKind::text;
    s.action.text = std::move(text);
    s.delayMs = delay;
    return s;
}

class MacroEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KeyCapture::setKeyboardLayout(&layout);
        // The call returns the function it replaces, which is kept so that TearDown can put it
        // back.
        restoreBeep = setBeepFunction([this] { ++beeps; });
    }
    void TearDown() override
    {
        // The editor goes first, while the layout, the beep counter and the step list it refers to
        // are still in place.
        editor.reset();
        setBeepFunction(restoreBeep);
        KeyCapture::setKeyboardLayout(nullptr);
    }
    void open(Steps start)
    {
        // The list must be filled before the editor is built, since the editor gets its steps by
        // reading it through the callback.
        steps = std::move(start);
        editor = std::make_unique<MacroEditor>([this] { return steps; },
                                               [this](Steps s) {
                                                   steps = std::move(s);
                                                   ++writes;
                                               });
        editor->resize(460, 240);
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        // The window handle exists only once the editor has been shown, so the keyboard starts
        // without a target and receives it here.
        keys.setTarget(editor->windowHandle());
    }
    // Carries out pending deleteLater() calls at once. They otherwise wait for an event loop,
    // which these tests do not run at that point.
    void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Replaces the whole content of a wait field and commits it with Return. The field is looked
    // up by row on each call, so no pointer is kept from one edit to the next.
    void typeWait(int row, const QString& text)
    {
        QLineEdit* field = editor->waitField(row);
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    test::FakeKeyboardLayout layout;
    test::XcbKeyboard keys{nullptr};
    Steps steps;
    std::unique_ptr<MacroEditor> editor;
    int writes = 0;
    int beeps = 0;
    std::function<void()> restoreBeep;
};

TEST_F(MacroEditorTest, RecordingAppendsKeyStepsAfterThoseThere)
{
    open({});
    EXPECT_EQ(editor->rowCount(), 0);
    EXPECT_FALSE(editor->hint()->isVisible());
    QTest::mouseClick(editor->recordButton(), Qt::LeftButton);
    EXPECT_TRUE(editor->recording());
    EXPECT_TRUE(KeyCapture::isCapturing());
    EXPECT_EQ(editor->recordButton()->text(), QStringLiteral("記録をやめる"));
    EXPECT_EQ(editor->hint()->text(), QStringLiteral("キーを順に押してください（0 個）"));

    keys.chord({"Super_L"}, "c");
    EXPECT_EQ(editor->hint()->text(), QStringLiteral("キーを順に押してください（1 個）"));
    keys.chord({"Super_L"}, "v");
    EXPECT_EQ(editor->hint()->text(), QStringLiteral("キーを順に押してください（2 個）"));
    keys.tap("Shift_L");
    EXPECT_EQ(editor->hint()->text(), QStringLiteral("キーを順に押してください（3 個）"));
    // A lone Shift becomes a step of its own with key 56 and no modifiers, while Super held with a
    // letter becomes command on that letter.
    const Steps recorded{keyStep(8, {PadModifier::command}), keyStep(9, {PadModifier::command}), keyStep(56, {})};
    EXPECT_EQ(steps, recorded);
    EXPECT_TRUE(editor->recording()); // its own writes do not end it
    EXPECT_EQ(editor->rowCount(), 3);
    EXPECT_EQ(editor->keyRecorder(0)->text(), QStringLiteral("⌘C"));
    EXPECT_EQ(editor->keyRecorder(2)->text(), QStringLiteral("⇧")); // the key's own name

    QTest::mouseClick(editor->recordButton(), Qt::LeftButton);
    EXPECT_FALSE(editor->recording());
    EXPECT_FALSE(KeyCapture::isCapturing());
    EXPECT_FALSE(editor->hint()->isVisible());

    // A second recording appends after the steps there.
    QTest::mouseClick(editor->recordButton(), Qt::LeftButton);
    keys.chord({"Control_L"}, "z");
    editor->hide();
    EXPECT_FALSE(editor->recording()); // leaving the screen stops it
    EXPECT_FALSE(KeyCapture::isCapturing());
    // Three steps from the first recording plus one from the second; hiding the editor ended the
    // recording but kept what it had stored.
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0], recorded[0]);
    EXPECT_EQ(steps[3], keyStep(6, {PadModifier::control}));
}

TEST_F(MacroEditorTest, RowsByPositionAddAndRemove)
{
    // Neither text nor delay is set, to show that displaying a step does not fill in its missing
    // values.
    Step bare = textStep(std::nullopt, std::nullopt);
    open({keyStep(8, {PadModifier::command}), bare, keyStep(9, {PadModifier::command}, 120)});
    ASSERT_EQ(editor->rowCount(), 3);
    EXPECT_EQ(editor->textField(1)->text(), QString());
    EXPECT_EQ(editor->waitField(1)->text(), QStringLiteral("30")); // shown, not stored
    EXPECT_FALSE(steps[1].delayMs);
    EXPECT_EQ(editor->numberLabel(2)->text(), QStringLiteral("3"));

    QTest::mouseClick(editor->removeButton(1), Qt::LeftButton);
    // Lets a removed row's deferred deletion happen before the rows are counted.
    settle();
    ASSERT_EQ(editor->rowCount(), 2);
    // The former third row moves up whole: its number turns from 3 to 2, while its wait of 120 and
    // its ⌘V come along.
    EXPECT_EQ(editor->numberLabel(1)->text(), QStringLiteral("2"));
    EXPECT_EQ(editor->waitField(1)->text(), QStringLiteral("120"));
    EXPECT_EQ(editor->keyRecorder(1)->text(), QStringLiteral("⌘V"));

    QTest::mouseClick(editor->addKeyButton(), Qt::LeftButton);
    QTest::mouseClick(editor->addTextButton(), Qt::LeftButton);
    ASSERT_EQ(steps.size(), 4u);
    // An added key step has no keys yet but stores its delay of 30, unlike the bare step above,
    // where 30 was only displayed.
    Step emptyKey;
    emptyKey.action.kind = PadConfig::ActionKind::shortcut;
    emptyKey.delayMs = 30;
    EXPECT_EQ(steps[2], emptyKey);
    EXPECT_EQ(steps[3], textStep(""));
    EXPECT_EQ(editor->keyRecorder(2)->text(), QStringLiteral("押して記録"));
    // No Return is sent: text reaches the step as it is typed, whereas the wait tests commit with
    // Return.
    QTest::keyClicks(editor->textField(3), "abc");
    EXPECT_EQ(steps[3].action.text, "abc");
}

TEST_F(MacroEditorTest, WaitsRefuseWhatIsNoWaitWithABeep)
{
    open({keyStep(8, {PadModifier::command}, 45), textStep("x", std::nullopt)});
    typeWait(0, QStringLiteral("-5"));
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(steps[0].delayMs, 45);
    EXPECT_EQ(editor->waitField(0)->text(), QStringLiteral("45"));
    typeWait(0, QStringLiteral("x"));
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(editor->waitField(0)->text(), QStringLiteral("45"));
    // One above the largest accepted wait, 2147483647, which is the maximum of a signed 32-bit
    // integer.
    typeWait(0, QStringLiteral("2147483648"));
    EXPECT_EQ(beeps, 3);
    // Each refusal beeped once and brought the stored 45 back into the field without calling the
    // write callback.
    EXPECT_EQ(writes, 0);

    typeWait(0, QStringLiteral("2147483647"));
    EXPECT_EQ(steps[0].delayMs, 2147483647);
    // Zero is a valid wait, and it is stored as a value where the step had none before.
    typeWait(1, QStringLiteral("0"));
    EXPECT_EQ(steps[1].delayMs, 0);
    EXPECT_EQ(beeps, 3);
    // Leaving a field that was not edited writes nothing.
    const int before = writes;
    editor->waitField(1)->setFocus();
    editor->waitField(0)->setFocus();
    EXPECT_EQ(writes, before);
}

TEST_F(MacroEditorTest, AStoredWaitOutOfRangeIsShownWithinIt)
{
    open({keyStep(8, {}, -40), keyStep(9, {}, 99'999'999'999)});
    EXPECT_EQ(editor->waitField(0)->text(), QStringLiteral("0"));
    // The displayed number follows the locale, which may add group separators, so the expected
    // text is built the same way.
    EXPECT_EQ(editor->waitField(1)->text(), QLocale().toString(2147483647LL));
    // Limiting -40 to 0 and the huge wait to the maximum affects the display only; opening a macro
    // must not alter it.
    EXPECT_EQ(writes, 0);
}

} // namespace
} // namespace corvane
