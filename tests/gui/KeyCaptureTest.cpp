/*
 * Sends key events to a focused probe widget and checks what a KeyCapture makes of them. While a
 * capture runs, keys turn into reports of a code and modifiers and the probe sees none of them;
 * once it stops, they reach the probe again. XcbKeyboard drives most sequences, and QTest events
 * cover keys that come without native data. The keyboard layout and the question whether anything
 * is capturing are static in KeyCapture, so the fixture sets and clears the layout around each
 * test, and no capture may stay running after one.
 */
#include "gui/selection/KeyCapture.h"
#include "support/XcbKeyboard.h"

#include <QAction>
#include <QMainWindow>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace corvane {
namespace {

using test::XcbKeyboard;
using Mods = std::vector<PadModifier>;

struct Report {
    std::uint16_t code;
    Mods modifiers;
    // Modifiers are compared in order, so the expected lists must use the order KeyCapture
    // reports.
    bool operator==(const Report&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Report.
void PrintTo(const Report& r, std::ostream* os)
{
    *os << r.code << " [" << r.modifiers.size() << " modifiers]";
}

// A focused widget in a shown window that counts the key events reaching it.
class KeyProbe : public QWidget {
public:
    int presses = 0;
    int releases = 0;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        ++presses;
        // Accepted so that the event ends here and does not travel on to the parent window.
        e->accept();
    }
    void keyReleaseEvent(QKeyEvent* e) override
    {
        ++releases;
        e->accept();
    }
};

class KeyCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KeyCapture::setKeyboardLayout(&layout);
        probe = new KeyProbe;
        probe->setFocusPolicy(Qt::StrongFocus);
        // The window takes ownership of the probe, which is why it is never deleted here.
        window.setCentralWidget(probe);
        window.resize(300, 200);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        probe->setFocus();
        // windowHandle() is null until the native window exists, so this has to come after show().
        keys.setTarget(window.windowHandle());
    }
    // The layout is a member of the fixture; without this the static pointer would dangle after
    // the test.
    void TearDown() override { KeyCapture::setKeyboardLayout(nullptr); }

    // With `continuous` the capture goes on after a report; without it the first finished key ends
    // it. The callback holds `this`, so a capture must not outlive the fixture.
    void startRecording(KeyCapture& capture, bool continuous)
    {
        capture.start(continuous, [this](std::uint16_t code, Mods mods) { reports.push_back({code, mods}); });
    }

    test::FakeKeyboardLayout layout;
    QMainWindow window;
    KeyProbe* probe = nullptr;
    XcbKeyboard keys{nullptr};
    std::vector<Report> reports;
};

TEST_F(KeyCaptureTest, SequencesReportTheFinishedKey)
{
    struct Case {
        const char* what;
        std::function<void(XcbKeyboard&)> type;
        std::vector<Report> expected;
    };
    // Modifiers come in a fixed order whatever was pressed first: Super then Shift is still
    // reported as shift, command. A modifier pressed alone is reported as a key of its own with an
    // empty list.
    const std::vector<Case> cases = {
        {"shift command 4", [](XcbKeyboard& k) { k.chord({"Super_L", "Shift_L"}, "4"); },
         {{21, {PadModifier::shift, PadModifier::command}}}},
        {"super alone", [](XcbKeyboard& k) { k.tap("Super_L"); }, {{55, {}}}},
        {"right super alone folds to left", [](XcbKeyboard& k) { k.tap("Super_R"); }, {{55, {}}}},
        {"right shift alone folds to left", [](XcbKeyboard& k) { k.tap("Shift_R"); }, {{56, {}}}},
        {"super held, shift tapped, super up",
         [](XcbKeyboard& k) {
             // One report in all: Shift as 56 without modifiers although Super is down, and
             // nothing for Super's own release.
             k.press("Super_L");
             k.tap("Shift_L");
             k.release("Super_L");
         },
         {{56, {}}}},
        {"caps lock alone", [](XcbKeyboard& k) { k.tap("Caps_Lock"); }, {}},
        {"caps lock does not count as a modifier",
         [](XcbKeyboard& k) {
             k.setCapsLock(true);
             k.tap("a");
         },
         {{0, {}}}},
        {"control option letter", [](XcbKeyboard& k) { k.chord({"Control_L", "Alt_L"}, "q"); },
         {{12, {PadModifier::control, PadModifier::option}}}},
        {"escape", [](XcbKeyboard& k) { k.tap("Escape"); }, {{53, {}}}},
        {"return", [](XcbKeyboard& k) { k.tap("Return"); }, {{36, {}}}},
        {"delete", [](XcbKeyboard& k) { k.tap("BackSpace"); }, {{51, {}}}},
        {"tab", [](XcbKeyboard& k) { k.tap("Tab"); }, {{48, {}}}},
        {"forward delete", [](XcbKeyboard& k) { k.tap("Delete"); }, {{117, {}}}},
        {"keypad delete by its Qt key", [](XcbKeyboard& k) { k.tap("KP_Delete"); }, {{117, {}}}},
        {"shifted punctuation names its key", [](XcbKeyboard& k) { k.chord({"Shift_L"}, "slash"); },
         {{44, {PadModifier::shift}}}},
        {"a held key gives one report",
         [](XcbKeyboard& k) {
             k.press("a");
             for (int i = 0; i < 3; ++i) {
                 // The flag marks auto-repeat, which X11 delivers as release and press pairs.
                 // Neither half may count as a new key.
                 k.release("a", true);
                 k.press("a", true);
             }
             k.release("a");
         },
         {{0, {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reports.clear();
        // A fresh keyboard for each case, so the caps lock set in one does not carry over into the
        // next.
        keys = XcbKeyboard(window.windowHandle());
        KeyCapture capture;
        startRecording(capture, true);
        // The probe is shared by all cases, so its counters are compared with their values before
        // the case.
        const int pressesBefore = probe->presses;
        const int releasesBefore = probe->releases;
        c.type(keys);
        EXPECT_EQ(reports, c.expected);
        EXPECT_EQ(probe->presses, pressesBefore) << "a key reached the window";
        EXPECT_EQ(probe->releases, releasesBefore) << "a release reached the window";
    }
}

TEST_F(KeyCaptureTest, OneKeyCaptureStopsAtTheFirstKey)
{
    KeyCapture capture;
    startRecording(capture, false);
    EXPECT_TRUE(KeyCapture::isCapturing());
    keys.press("Super_L");
    keys.press("Shift_L");
    keys.press("4");
    // Already reported with all three keys still down: the press of "4" finishes the chord, while
    // the two modifier presses before it do not.
    EXPECT_EQ(reports, (std::vector<Report>{{21, {PadModifier::shift, PadModifier::command}}}));
    EXPECT_FALSE(capture.running());
    EXPECT_FALSE(KeyCapture::isCapturing());
    // What follows reaches the window again: the repeat of the key still held, the releases.
    const int before = probe->presses;
    keys.release("4", true);
    keys.press("4", true);
    EXPECT_EQ(probe->presses, before + 1);
    keys.release("4");
    keys.release("Shift_L");
    keys.release("Super_L");
    // The modifier releases come after the capture has ended, so they are not reported as
    // modifiers pressed alone.
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(KeyCaptureTest, WithoutNativeDataTheQtKeyNamesTheKey)
{
    KeyCapture capture;
    startRecording(capture, true);
    // Dollar is folded back to the key that types it: 21, the code "4" gives in the other tests.
    QTest::keyClick(probe, Qt::Key_Dollar, Qt::ShiftModifier);
    QTest::keyClick(probe, Qt::Key_F5);
    QTest::keyClick(probe, Qt::Key_Q, Qt::MetaModifier | Qt::ControlModifier);
    QTest::keyClick(probe, Qt::Key_Launch0); // no code: swallowed unreported
    QTest::keyClick(probe, Qt::Key_Print, Qt::ShiftModifier);
    EXPECT_EQ(reports, (std::vector<Report>{{21, {PadModifier::shift}},
                                            {96, {}},
                                            {12, {PadModifier::control, PadModifier::command}},
                                            {105, {PadModifier::shift}}}));
    // The key without a code is held back from the window too, even though it gives no report.
    EXPECT_EQ(probe->presses, 0);
}

TEST_F(KeyCaptureTest, NoShortcutFiresWhileCapturing)
{
    int triggered = 0;
    auto* save = new QAction(&window);
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    window.addAction(save);
    QObject::connect(save, &QAction::triggered, [&] { ++triggered; });
    // Shortcuts fire only in an active window, and being exposed does not guarantee that.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QTest::keyClick(probe, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(triggered, 1) << "the shortcut works when nothing records";

    KeyCapture capture;
    startRecording(capture, true);
    QTest::keyClick(probe, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(triggered, 1);
    EXPECT_EQ(reports, (std::vector<Report>{{1, {PadModifier::control}}}));
    // The override Qt sends to the window before the press is accepted.
    keys.press("Control_L");
    EXPECT_TRUE(keys.press("s"));
    keys.release("s");
    keys.release("Control_L");
    // Only "s" adds a report; Control was used as its modifier, so releasing it gives none.
    EXPECT_EQ(reports.size(), 2u);
}

TEST_F(KeyCaptureTest, CapturesAreCountedSoOneStoppingKeepsTheOtherOn)
{
    EXPECT_FALSE(KeyCapture::isCapturing());
    KeyCapture first;
    KeyCapture second;
    startRecording(first, true);
    startRecording(second, true);
    // This also replaces the callback with an empty one.
    first.start(true, {}); // starting again does not count twice
    first.stop();
    EXPECT_TRUE(KeyCapture::isCapturing());
    // Were this counted, it would use up the share of `second` and end capturing while that one
    // still runs.
    first.stop(); // stopping an idle capture changes nothing
    EXPECT_TRUE(KeyCapture::isCapturing());
    second.stop();
    EXPECT_FALSE(KeyCapture::isCapturing());
}

TEST_F(KeyCaptureTest, ACaptureDestroyedWhileRunningGivesTheKeysBack)
{
    {
        // Destroyed at the end of the block without stop(), so the destructor has to give up its
        // share of the count.
        auto capture = std::make_unique<KeyCapture>();
        startRecording(*capture, true);
        ASSERT_TRUE(KeyCapture::isCapturing());
    }
    EXPECT_FALSE(KeyCapture::isCapturing());
    keys.tap("a");
    EXPECT_EQ(probe->presses, 1);
    EXPECT_TRUE(reports.empty());
}

TEST_F(KeyCaptureTest, ACallbackMayDestroyItsCapture)
{
    auto capture = std::make_unique<KeyCapture>();
    capture->start(true, [&](std::uint16_t code, Mods) {
        reports.push_back({code, {}});
        // Destroys the capture from inside its own callback, so KeyCapture must not touch its
        // members once the callback returns. The report is stored first because the lambda's own
        // state may go with the capture.
        capture.reset();
    });
    keys.tap("a");
    keys.tap("c");
    EXPECT_EQ(reports, (std::vector<Report>{{0, {}}}));
    EXPECT_FALSE(KeyCapture::isCapturing());
    // The press of "a" was swallowed before its report destroyed the capture, so it is not counted
    // here.
    EXPECT_EQ(probe->presses, 1); // "c" reached the window
}

TEST(KeyCaptureStatics, CanonicalModifierKeysFoldLeftAndRight)
{
    // Left and right fold into one code, as 60 and 56 both give 56. Other codes give nullopt and
    // not 0, because 0 is itself a key code, the one reported for "a".
    const std::vector<std::pair<std::uint16_t, std::optional<std::uint16_t>>> table = {
        {54, 55}, {55, 55}, {56, 56}, {60, 56}, {58, 58}, {61, 58}, {59, 59}, {62, 59},
        {57, std::nullopt}, {63, std::nullopt}, {0, std::nullopt}, {36, std::nullopt},
    };
    for (const auto& [code, expected] : table)
        EXPECT_EQ(KeyCapture::canonicalModifierKey(code), expected) << code;
    // The result has a fixed order, independent of how the flags are combined, and the keypad flag
    // is left out.
    EXPECT_EQ(KeyCapture::padModifiers(Qt::MetaModifier | Qt::ShiftModifier | Qt::ControlModifier
                                       | Qt::AltModifier | Qt::KeypadModifier),
              (Mods{PadModifier::control, PadModifier::option, PadModifier::shift, PadModifier::command}));
}

} // namespace
} // namespace corvane
