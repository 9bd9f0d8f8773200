// Runs under a private Xvfb: keys injected through XTest, as pads send them, reach the settings
// editor's key recorder and its Delete command the way a user's keyboard would.
#include "control/EventInjector.h"
#include "gui/selection/KeyRecorder.h"
#include "gui/settings/SettingsKeyMonitor.h"
#include "model/KeyDef.h"
#include "platform/linux/X11KeyboardLayout.h"
#include "platform/linux/XTestInputSink.h"

#include "support/FakeWorkspace.h"
#include "support/ManualTime.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace corvane;

namespace {

// Checks every 10 ms for at most ten seconds; QTest::qWait runs the event loop, so injected X
// events reach the widgets in between. The condition is asked once more at the end, so it is
// called repeatedly and must not change anything.
template <typename Done>
bool waitUntil(Done done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 10'000)
        QTest::qWait(10);
    return done();
}

struct RecordedKeys : ::testing::Test {
    X11KeyboardLayout layout;
    XTestInputSink sink;
    test::FakeWorkspace workspace;
    test::ManualTime time;
    EventInjector injector{sink, workspace, time, time};
    QMainWindow window;

    void SetUp() override
    {
        ASSERT_TRUE(layout.hasDisplay());
        ASSERT_TRUE(sink.trusted());
        // KeyCapture keeps the layout for the whole process, not per test, so TearDown takes the
        // pointer away before the fixture, and the layout in it, is destroyed. gtest runs TearDown
        // even if an assertion above ended SetUp.
        KeyCapture::setKeyboardLayout(&layout);
    }
    void TearDown() override { KeyCapture::setKeyboardLayout(nullptr); }

    void showWindow(QWidget* central)
    {
        // QMainWindow takes ownership of the central widget, so the tests create it with new and
        // don't delete it. The window must be active before keys are sent, as the X server
        // delivers them to the focused window.
        window.setCentralWidget(central);
        window.resize(420, 200);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

TEST_F(RecordedKeys, TheLayoutNamesKeysByTheirUnshiftedSymbol)
{
    // Xvfb's US keymap: keycode 13 is "4" (and "$"), 38 "a", 133 and 134 the Super keys.
    EXPECT_EQ(layout.keyCodeForScanCode(13), std::optional<std::uint16_t>(21));
    EXPECT_EQ(layout.keyCodeForScanCode(38), std::optional<std::uint16_t>(0));
    EXPECT_EQ(layout.keyCodeForScanCode(133), std::optional<std::uint16_t>(55));
    EXPECT_EQ(layout.keyCodeForScanCode(134), std::optional<std::uint16_t>(54));
    EXPECT_EQ(layout.keyCodeForScanCode(0), std::nullopt);
    // X keycodes end at 255. Narrowed to the 8-bit KeyCode, 100000 would turn into 160, a possible
    // key, so the range has to be judged on the full number.
    EXPECT_EQ(layout.keyCodeForScanCode(100000), std::nullopt);
}

TEST_F(RecordedKeys, TheRecorderRecordsWhatTheInjectorTypes)
{
    KeyRecorder::Keys keys;
    auto* recorder = new KeyRecorder([&] { return keys; }, [&](KeyRecorder::Keys k) { keys = k; });
    auto* central = new QWidget;
    (new QVBoxLayout(central))->addWidget(recorder);
    showWindow(central);

    using M = PadModifier;
    const std::vector<PadConfig::KeyStroke> strokes = {
        {0, {}},                          // a
        {11, {M::shift}},                 // B
        {21, {M::shift, M::command}},     // Shift+Super+4
        {18, {M::shift}},                 // !
        {44, {M::control}},               // Ctrl+/
        {27, {M::option}},                // Alt+-
        {50, {}},                         // `
        {42, {M::control, M::shift}},     // backslash
        {123, {}},                        // ←
        {126, {M::shift}},                // Shift+↑
        {96, {}},                         // F5
        {111, {M::command}},              // Super+F12
        {36, {}},                         // Return
        {51, {}},                         // Delete
        {117, {}},                        // Forward Delete
        {53, {}},                         // Escape
        {48, {}},                         // Tab
    };
    for (const auto& stroke : strokes) {
        const std::string label = KeyDef::label(stroke.keyCode, stroke.modifiers);
        SCOPED_TRACE(label);
        // Emptied first, or the wait below would succeed at once on the previous stroke. The click
        // must have started a recording before the tap, since the key would otherwise be ordinary
        // input to the window.
        keys.reset();
        recorder->click();
        ASSERT_TRUE(recorder->recording());
        injector.tap(stroke.keyCode, stroke.modifiers);
        ASSERT_TRUE(waitUntil([&] { return keys.has_value(); }));
        EXPECT_EQ(KeyDef::label(keys->keyCode, keys->modifiers), label);
        // Equal labels are not enough: Shift+Super+4 must come back as key 21 with both shift and
        // command, although X delivers the modifiers and the key as separate presses.
        EXPECT_EQ(*keys, stroke);
        EXPECT_EQ(recorder->text().toStdString(), label);
        QTest::qWait(20); // the modifiers' releases reach the window, not a recording
    }

    // A lone Super, pressed and let go.
    keys.reset();
    recorder->click();
    // The press carries the command flag, the release none. A press alone could still begin a
    // combination such as Super+F12, so the stroke is awaited after the release: key 55 with no
    // modifiers, as the key doesn't count as its own modifier.
    sink.modifier(55, true, eventFlag::command);
    sink.modifier(55, false, 0);
    ASSERT_TRUE(waitUntil([&] { return keys.has_value(); }));
    EXPECT_EQ(*keys, (PadConfig::KeyStroke{55, {}}));
}

TEST_F(RecordedKeys, PrintAndALoneAltGrAreRecordedAndNamed)
{
    KeyRecorder::Keys keys;
    auto* recorder = new KeyRecorder([&] { return keys; }, [&](KeyRecorder::Keys k) { keys = k; });
    auto* central = new QWidget;
    (new QVBoxLayout(central))->addWidget(recorder);
    showWindow(central);

    // Print, as the screenshot tools press it, alone and with Shift.
    for (const PadConfig::KeyStroke& stroke :
         {PadConfig::KeyStroke{105, {}}, PadConfig::KeyStroke{105, {PadModifier::shift}}}) {
        keys.reset();
        recorder->click();
        injector.tap(stroke.keyCode, stroke.modifiers);
        ASSERT_TRUE(waitUntil([&] { return keys.has_value(); }));
        EXPECT_EQ(*keys, stroke);
        QTest::qWait(20);
    }
    // This text depends on the stroke with Shift being the last in the list.
    EXPECT_EQ(recorder->text(), QStringLiteral("⇧Print"));

    // AltGr (ISO_Level3_Shift, the US keymap's LVL3 key) is Option, as the right-hand Alt is:
    // alone it records the Option key, held it adds Option to the key pressed.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const KeyCode altGr = XKeysymToKeycode(display, XK_ISO_Level3_Shift);
    const KeyCode q = XKeysymToKeycode(display, XK_q);
    ASSERT_NE(altGr, 0);
    auto record = [&](std::initializer_list<std::pair<KeyCode, bool>> events) {
        keys.reset();
        recorder->click();
        for (const auto& [key, down] : events)
            XTestFakeKeyEvent(display, key, down, CurrentTime);
        // XTestFakeKeyEvent only queues requests on this connection, while the wait below serves
        // Qt's own, so without the flush the events could stay in the buffer until the timeout.
        XFlush(display);
        const bool recorded = waitUntil([&] { return keys.has_value(); });
        QTest::qWait(20);
        return recorded ? keys : std::nullopt;
    };
    EXPECT_EQ(record({{altGr, true}, {altGr, false}}), (PadConfig::KeyStroke{58, {}}));
    EXPECT_EQ(recorder->text(), QStringLiteral("⌥"));
    // AltGr goes down before q and up after it, so q is recorded as 12 with option, not as the
    // lone 58 of the case above.
    EXPECT_EQ(record({{altGr, true}, {q, true}, {q, false}, {altGr, false}}),
        (PadConfig::KeyStroke{12, {PadModifier::option}}));
    XCloseDisplay(display);
}

TEST_F(RecordedKeys, ARealDeleteRemovesTheSelectedControl)
{
    std::vector<std::string> removed;
    SettingsKeyCommands commands;
    commands.selectedControl = [] { return std::optional<std::string>("c1"); };
    commands.removeControlWithNotice = [&](const std::string& id) { removed.push_back(id); };
    commands.undoRemove = [] { return false; };
    commands.beep = [] {};
    auto* central = new QWidget;
    central->setFocusPolicy(Qt::StrongFocus);
    SettingsKeyMonitor monitor(window, commands);
    showWindow(central);
    central->setFocus();

    injector.tap(51, {});
    ASSERT_TRUE(waitUntil([&] { return removed.size() == 1; }));
    injector.tap(117, {});
    ASSERT_TRUE(waitUntil([&] { return removed.size() == 2; }));
    injector.tap(51, {PadModifier::shift});
    // Shift+Delete must remove nothing, and there is no event to wait for, so a wrong removal gets
    // 100 ms to show up.
    QTest::qWait(100);
    EXPECT_EQ(removed.size(), 2u);
}

} // namespace
