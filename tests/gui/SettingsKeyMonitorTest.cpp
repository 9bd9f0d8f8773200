/*
 * Sends simulated key presses to a real window with a SettingsKeyMonitor attached, and checks
 * which settings command, if any, each press triggers. The fixture's command callbacks only record
 * calls in its members, and outcome() reduces those records to one Outcome. A table test resets
 * the records for each row, sets up focus, Caps Lock and capture state, sends the keys, then
 * compares. Two further tests cover text editing in a focused line edit and overlapping captures.
 * The window must be active before keys are sent, so setup and the table loop wait for activation.
 */
#include "gui/selection/KeyCapture.h"
#include "gui/settings/SettingsKeyMonitor.h"
#include "support/XcbKeyboard.h"

#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

namespace corvane {
namespace {

// Counts the key presses that get past the monitor to the focused widget. The count is never
// reset, so tests compare differences.
class FocusProbe : public QWidget {
public:
    int presses = 0;

protected:
    // Accepting the event without calling the base class ends delivery here, so a press is not
    // offered to the parent widget as well.
    void keyPressEvent(QKeyEvent* e) override
    {
        ++presses;
        e->accept();
    }
};

enum class Outcome { removed, undone, beeped, closed, passed };

// Gives failures a readable word instead of an enum number.
const char* name(Outcome o)
{
    switch (o) {
    case Outcome::removed: return "removed";
    case Outcome::undone: return "undone";
    case Outcome::beeped: return "beeped";
    case Outcome::closed: return "closed";
    case Outcome::passed: return "passed";
    }
    return "?";
}

enum class Focus { plain, lineEdit, dialog };

// One key press with its surrounding state. Modifiers are pressed in list order before the key;
// selection and undoResult decide what the fixture's callbacks return.
struct Row {
    std::vector<std::string> modifiers;
    std::string key;
    bool capsLock = false;
    bool capturing = false;
    Focus focus = Focus::plain;
    bool selection = true;
    bool undoResult = true;
    Outcome expected;
};

class SettingsKeyMonitorTest : public ::testing::Test {
protected:
    // Fills the window and wires the callbacks before showing it. The layout and central widget
    // give the raw pointers a parent, so the window deletes them. A failed activation here is
    // fatal and keeps the test body from running.
    void SetUp() override
    {
        auto* central = new QWidget;
        auto* box = new QVBoxLayout(central);
        probe = new FocusProbe;
        probe->setFocusPolicy(Qt::StrongFocus);
        lineEdit = new QLineEdit;
        box->addWidget(probe);
        box->addWidget(lineEdit);
        window.setCentralWidget(central);
        window.resize(400, 300);
        SettingsKeyCommands commands;
        // Reads the flag at call time through this, so a test can change the selection without
        // building a new monitor. The undo callback reads undoResult the same way.
        commands.selectedControl = [this]() -> std::optional<std::string> {
            return selection ? std::optional<std::string>("c1") : std::nullopt;
        };
        commands.removeControlWithNotice = [this](const std::string& id) {
            removed.push_back(id);
        };
        commands.undoRemove = [this] {
            ++undos;
            return undoResult;
        };
        commands.beep = [this] { ++beeps; };
        commands.closeWindow = [this] { ++closes; };
        monitor = std::make_unique<SettingsKeyMonitor>(window, commands);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // The order matters for a failed undo: with undoResult false, the undo callback raises undos
    // and the beep raises beeps, so testing undos first would report "undone" instead of "beeped".
    Outcome outcome() const
    {
        if (!removed.empty())
            return Outcome::removed;
        if (closes)
            return Outcome::closed;
        if (beeps)
            return Outcome::beeped;
        if (undos)
            return Outcome::undone;
        return Outcome::passed;
    }

    QMainWindow window;
    FocusProbe* probe = nullptr;
    QLineEdit* lineEdit = nullptr;
    std::unique_ptr<SettingsKeyMonitor> monitor;
    bool selection = true;
    bool undoResult = true;
    std::vector<std::string> removed;
    int undos = 0;
    int beeps = 0;
    int closes = 0;
};

TEST_F(SettingsKeyMonitorTest, KeyTable)
{
    using O = Outcome;
    const std::vector<Row> rows = {
        // Delete and Forward Delete, keypad too.
        {{}, "BackSpace", false, false, Focus::plain, true, true, O::removed},
        {{}, "Delete", false, false, Focus::plain, true, true, O::removed},
        {{}, "KP_Delete", false, false, Focus::plain, true, true, O::removed},
        {{}, "BackSpace", false, false, Focus::plain, false, true, O::passed},
        {{"Shift_L"}, "BackSpace", false, false, Focus::plain, true, true, O::passed},
        {{"Control_L"}, "BackSpace", false, false, Focus::plain, true, true, O::passed},
        {{"Alt_L"}, "Delete", false, false, Focus::plain, true, true, O::passed},
        {{"Super_L"}, "BackSpace", false, false, Focus::plain, true, true, O::passed},
        {{}, "BackSpace", true, false, Focus::plain, true, true, O::passed},
        {{}, "BackSpace", false, true, Focus::plain, true, true, O::passed},
        {{}, "BackSpace", false, false, Focus::lineEdit, true, true, O::passed},
        {{}, "BackSpace", false, false, Focus::dialog, true, true, O::passed},
        // Undo: Ctrl alone or Super alone.
        {{"Control_L"}, "z", false, false, Focus::plain, true, true, O::undone},
        {{"Super_L"}, "z", false, false, Focus::plain, false, true, O::undone},
        {{"Control_L"}, "z", false, false, Focus::plain, true, false, O::beeped},
        {{"Super_L"}, "z", false, false, Focus::plain, true, false, O::beeped},
        {{"Control_L", "Shift_L"}, "z", false, false, Focus::plain, true, false, O::passed},
        {{"Super_L", "Alt_L"}, "z", false, false, Focus::plain, true, false, O::passed},
        {{"Control_L", "Super_L"}, "z", false, false, Focus::plain, true, false, O::passed},
        {{}, "z", false, false, Focus::plain, true, false, O::passed},
        {{"Control_L"}, "z", true, false, Focus::plain, true, false, O::passed},
        {{"Control_L"}, "z", false, true, Focus::plain, true, false, O::passed},
        {{"Control_L"}, "z", false, false, Focus::lineEdit, true, false, O::passed},
        {{"Super_L"}, "z", false, false, Focus::dialog, true, false, O::passed},
        // Close: Ctrl alone or Super alone, from a text field too; the recorder and dialogs keep it.
        {{"Control_L"}, "w", false, false, Focus::plain, true, true, O::closed},
        {{"Super_L"}, "w", false, false, Focus::plain, true, true, O::closed},
        {{"Control_L"}, "w", false, false, Focus::lineEdit, true, true, O::closed},
        {{"Control_L"}, "w", true, false, Focus::plain, true, true, O::closed},
        {{"Control_L", "Shift_L"}, "w", false, false, Focus::plain, true, true, O::passed},
        {{"Alt_L"}, "w", false, false, Focus::plain, true, true, O::passed},
        {{}, "w", false, false, Focus::plain, true, true, O::passed},
        {{"Control_L"}, "w", false, true, Focus::plain, true, true, O::passed},
        {{"Super_L"}, "w", false, false, Focus::dialog, true, true, O::passed},
        // Other keys pass.
        {{}, "a", false, false, Focus::plain, true, true, O::passed},
        {{"Control_L"}, "s", false, false, Focus::plain, true, true, O::passed},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE("row " + std::to_string(i) + ": " + row.key);
        selection = row.selection;
        undoResult = row.undoResult;
        // The fixture lives through the whole table, so records left from one row would otherwise
        // decide the outcome of the next.
        removed.clear();
        undos = beeps = closes = 0;

        QDialog dialog(&window);
        if (row.focus == Focus::dialog) {
            dialog.resize(200, 100);
            dialog.show();
            dialog.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        } else {
            // An earlier dialog row may have taken activation, so the main window has to regain it
            // before its child gets focus.
            window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            (row.focus == Focus::lineEdit ? static_cast<QWidget*>(lineEdit) : probe)->setFocus();
        }
        // Built after the dialog is shown, since a widget has no window handle until its native
        // window exists. It is also destroyed before the dialog it targets.
        test::XcbKeyboard keys(row.focus == Focus::dialog ? static_cast<QObject*>(dialog.windowHandle())
                                                           : static_cast<QObject*>(window.windowHandle()));
        keys.setCapsLock(row.capsLock);
        KeyCapture capture;
        if (row.capturing)
            capture.start(true, [](std::uint16_t, std::vector<PadModifier>) {});
        // Taken after Caps Lock is set, so only this row's modifiers and key are counted.
        const int probePresses = probe->presses;
        for (const auto& m : row.modifiers)
            keys.press(m);
        // Modifier presses may reach the probe themselves. For Ctrl+Z with one such press, a
        // handled Z leaves the difference at 1 and a passed Z makes it 2.
        const int modifierPresses = probe->presses - probePresses;
        keys.tap(row.key);
        // Releases in reverse, so Control then Shift comes up as Shift then Control, and the next
        // row starts with no modifier held.
        for (auto it = row.modifiers.rbegin(); it != row.modifiers.rend(); ++it)
            keys.release(*it);
        capture.stop();

        EXPECT_EQ(name(outcome()), std::string(name(row.expected)));
        if (row.expected != Outcome::passed) {
            EXPECT_EQ(probe->presses - probePresses, modifierPresses) << "a handled key went on to the window";
        } else if (row.focus == Focus::plain && !row.capturing) {
            EXPECT_EQ(probe->presses - probePresses, modifierPresses + 1) << "a passed key did not reach the window";
        }
    }
}

// The fixture still reports "c1" as selected, so an empty removed list shows that focus, not a
// lacking selection, held the command back. Backspace at the end turns "abc" into "ab"; Delete at
// the start leaves "b".
TEST_F(SettingsKeyMonitorTest, DeleteInAFocusedLineEditOnlyEditsText)
{
    lineEdit->setText(QStringLiteral("abc"));
    lineEdit->setFocus();
    lineEdit->end(false);
    test::XcbKeyboard keys(window.windowHandle());
    keys.tap("BackSpace");
    EXPECT_EQ(lineEdit->text(), QStringLiteral("ab"));
    lineEdit->home(false);
    keys.tap("Delete");
    EXPECT_EQ(lineEdit->text(), QStringLiteral("b"));
    EXPECT_TRUE(removed.empty());
}

TEST_F(SettingsKeyMonitorTest, StandsAsideUntilTheLastOfTwoCapturesStops)
{
    KeyCapture first;
    KeyCapture second;
    first.start(true, [](std::uint16_t, std::vector<PadModifier>) {});
    second.start(true, [](std::uint16_t, std::vector<PadModifier>) {});
    // One capture is still running, so stopping the other must not wake the monitor.
    first.stop();
    probe->setFocus();
    test::XcbKeyboard keys(window.windowHandle());
    keys.tap("BackSpace");
    EXPECT_TRUE(removed.empty());
    second.stop();
    keys.tap("BackSpace");
    // Exactly one entry: the second tap removes the control, and the first was not held back and
    // replayed.
    EXPECT_EQ(removed, std::vector<std::string>{"c1"});
}

} // namespace
} // namespace corvane
