// Runs under a private Xvfb: what the XTest backend injects is checked by a second X client.
#include "control/EventInjector.h"
#include "model/KeyDef.h"
#include "platform/linux/XTestInputSink.h"

#include "support/FakeWorkspace.h"
#include "support/ManualTime.h"
#include "platform/Clock.h"
#include "support/XInputWatcher.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace corvane;
using test::XInputWatcher;
using Seen = std::vector<std::string>;

namespace {

struct XTest : ::testing::Test {
    XInputWatcher watcher;
    XTestInputSink sink;
    test::FakeWorkspace workspace;
    test::ManualTime time;
    EventInjector injector{sink, workspace, time, time};

    void SetUp() override
    {
        ASSERT_TRUE(watcher.ready()) << "the watching window did not get the focus";
        ASSERT_TRUE(sink.trusted());
        EXPECT_EQ(sink.obstacle(), std::nullopt);
    }
};

// A clock on which every reading comes `step` after the one before, as for a program held off
// the processor between its steps.
class SteppingClock final : public Clock {
public:
    explicit SteppingClock(std::chrono::milliseconds step) : step_(step) {}
    std::chrono::milliseconds now() const override { return at_ += step_; }

private:
    std::chrono::milliseconds step_;
    mutable std::chrono::milliseconds at_{0};
};

} // namespace

TEST_F(XTest, TapOfKeyCodeZeroWithShiftArrivesAsShiftA)
{
    int notices = 0;
    injector.onUntrusted = [&] { ++notices; };
    injector.tap(0, {PadModifier::shift});
    auto events = watcher.waitFor(4);
    EXPECT_EQ(XInputWatcher::describe(events), (Seen{"+Shift_L", "+a", "-a", "-Shift_L"}));
    ASSERT_EQ(events.size(), 4u);
    EXPECT_TRUE(events[1].state & XInputWatcher::shiftMask);
    EXPECT_EQ(events[1].text, "A");
    EXPECT_EQ(notices, 0);
}

TEST_F(XTest, TypedTextArrivesWhole)
{
    const std::string text = "日本語 ok";
    injector.type(text, 1);
    auto events = watcher.waitFor(12);
    EXPECT_EQ(XInputWatcher::typed(events), text);

    // Capitals, Latin-1 outside the layout, an emoji and a line break; a held modifier does not
    // change what is typed.
    injector.keyDown(59, {}, 1); // control
    EXPECT_EQ(XInputWatcher::describe(watcher.waitFor(1)), Seen{"+Control_L"});
    injector.type("Ça va 😀\r\nx_Y", 1);
    auto typed = watcher.waitUntil([](const auto& events) { return XInputWatcher::typed(events) == "Ça va 😀\nx_Y"; });
    for (auto& e : watcher.drain())
        typed.push_back(e);
    EXPECT_EQ(XInputWatcher::typed(typed), "Ça va 😀\nx_Y");
    for (const auto& e : typed) {
        if (e.type == XInputWatcher::Event::Type::keyPress && !e.text.empty()) {
            EXPECT_FALSE(e.state & XInputWatcher::controlMask) << e.text;
        }
    }
    injector.releaseAll(1);
    EXPECT_EQ(XInputWatcher::describe(watcher.waitFor(1)), Seen{"-Control_L"});
    EXPECT_EQ(watcher.drain().size(), 0u);
}

TEST_F(XTest, TextNeedingMoreBorrowedKeysThanAreFreeStopsInsteadOfWaiting)
{
    // Distinct characters, none in the layout: each takes a borrowed keycode, and a keycode is
    // only bound anew once its last press has been read (the watcher answers no pings: a
    // quarantine and its keymap fetches tell). The sink stops there and says how long to wait.
    // Its time is the test's, so that the watcher reads all a turn typed before the next turn.
    XTestInputSink timed({}, time);
    std::string text;
    for (char32_t c = 0x4E00; c < 0x4E00 + 600; ++c)
        text += QString::fromUcs4(&c, 1).toStdString();
    std::size_t offered = 0, typed = 0;
    for (const auto& chunk : EventInjector::textChunks(text)) {
        offered += chunk.size();
        const std::size_t n = timed.text(chunk);
        typed += n;
        if (n < chunk.size())
            break;
    }
    ASSERT_LT(typed, offered);
    EXPECT_EQ(typed % 3, 0u); // whole characters
    EXPECT_GT(timed.textPause().count(), 0);
    EXPECT_EQ(XInputWatcher::typed(watcher.waitUntil([&](const auto& events) {
                  return XInputWatcher::typed(events).size() >= typed;
              })),
              text.substr(0, typed));

    // Through the injector's queue, turn after turn, all of it arrives, in order.
    EventInjector queued(timed, workspace, time, time);
    const std::string rest = text.substr(typed);
    queued.type(rest, 1);
    EXPECT_TRUE(queued.typing());
    std::vector<XInputWatcher::Event> events;
    for (int turn = 0; turn < 1000 && queued.typing(); ++turn) {
        // Everything a turn typed is read before the next may bind those keycodes anew: the
        // watcher names a key by the keymap when it reads the event.
        for (const auto& e : watcher.drain(std::chrono::milliseconds(100)))
            events.push_back(e);
        // At least a little: the keymap fetches count once the watcher has been quiet a while.
        time.advance(std::max(timed.textPause(), std::chrono::milliseconds(25)));
    }
    for (const auto& e : watcher.drain(std::chrono::milliseconds(100)))
        events.push_back(e);
    EXPECT_FALSE(queued.typing());
    EXPECT_EQ(XInputWatcher::typed(events), rest);
}

TEST_F(XTest, ABorrowedKeycodeIsNotBoundAnewInTheBatchThatPressedIt)
{
    // However much time seems to pass, a press still in this client's queue has reached nobody:
    // were its keycode bound anew in the same batch, every reader would find the later character
    // under the earlier press. The sink stops at the end of its spare keycodes instead.
    SteppingClock slow(std::chrono::milliseconds(60));
    XTestInputSink slowSink({}, slow);
    std::string text;
    for (char32_t c = 0x4E00; c < 0x4E00 + 300; ++c)
        text += QString::fromUcs4(&c, 1).toStdString();
    const std::size_t typed = slowSink.text(text);
    ASSERT_LT(typed, text.size());
    EXPECT_GT(typed, 0u);
    EXPECT_GT(slowSink.textPause().count(), 0);
    EXPECT_EQ(XInputWatcher::typed(watcher.waitUntil([&](const auto& events) {
                  return XInputWatcher::typed(events).size() >= typed;
              })),
              text.substr(0, typed));

    // Once the watcher has read them (and fetched the keymap since), the rest goes on where it
    // stopped.
    std::size_t more = 0;
    for (int attempt = 0; attempt < 500 && more == 0; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        more = slowSink.text(text.substr(typed));
    }
    EXPECT_GT(more, 0u);
    EXPECT_EQ(XInputWatcher::typed(watcher.waitUntil([&](const auto& events) {
                  return XInputWatcher::typed(events).size() >= more;
              })),
              text.substr(typed, more));
}

TEST_F(XTest, EveryKeyOfTheKeyTableReachesItsXKey)
{
    const std::map<std::string, std::string> xNames = {
        {"Space", "space"}, {"Return", "Return"}, {"Tab", "Tab"}, {"Esc", "Escape"},
        {"Delete", "BackSpace"}, {"\u2326", "Delete"}, {"-", "minus"}, {"=", "equal"},
        {"[", "bracketleft"}, {"]", "bracketright"}, {";", "semicolon"}, {"'", "apostrophe"},
        {",", "comma"}, {".", "period"}, {"/", "slash"}, {"\\", "backslash"}, {"`", "grave"},
        {"Home", "Home"}, {"End", "End"}, {"PageUp", "Prior"}, {"PageDown", "Next"},
        {"\u2190", "Left"}, {"\u2192", "Right"}, {"\u2193", "Down"}, {"\u2191", "Up"},
        {"\u2303", "Control_L"}, {"\u2325", "Alt_L"}, {"\u21E7", "Shift_L"}, {"\u2318", "Super_L"},
    };
    Seen expected;
    for (const auto& k : KeyDef::all()) {
        std::string name = k.name;
        if (auto it = xNames.find(name); it != xNames.end()) {
            name = it->second;
        } else if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') {
            name[0] = static_cast<char>(name[0] - 'A' + 'a');
        }
        expected.push_back("+" + name);
        expected.push_back("-" + name);
        sink.key(k.code, true, 0);
        sink.key(k.code, false, 0);
    }
    ASSERT_EQ(expected.size(), 2 * 77u);
    EXPECT_EQ(XInputWatcher::describe(watcher.waitFor(expected.size())), expected);

    // A key the layout has no keycode for still arrives (F14 is not on the test keyboard).
    sink.key(107, true, 0);
    sink.key(107, false, 0);
    auto f14 = watcher.waitFor(2);
    EXPECT_EQ(XInputWatcher::describe(f14), (Seen{"+F14", "-F14"})) << (f14.empty() ? 0 : f14[0].keycode);
    // The key at Print Screen's place takes the desktop's screenshots.
    sink.key(105, true, 0);
    sink.key(105, false, 0);
    EXPECT_EQ(XInputWatcher::describe(watcher.waitFor(2)), (Seen{"+Print", "-Print"}));
    // A code without a key sends nothing: the next key's events come first.
    sink.key(63, true, 0);
    sink.key(63, false, 0);
    sink.key(0, true, 0);
    sink.key(0, false, 0);
    EXPECT_EQ(XInputWatcher::describe(watcher.waitFor(2)), (Seen{"+a", "-a"}));
}

TEST_F(XTest, ModifiersOfOneEventAreAppliedOnlyAroundIt)
{
    injector.keyDown(4, {PadModifier::control}, 1); // h, seen with control, control not held
    auto events = watcher.waitFor(3);
    EXPECT_EQ(XInputWatcher::describe(events), (Seen{"+Control_L", "+h", "-Control_L"}));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_TRUE(events[1].state & XInputWatcher::controlMask);
    injector.releaseAll(1);
    EXPECT_EQ(XInputWatcher::describe(watcher.waitFor(1)), Seen{"-h"});

    // Two pads holding command: one press, released with the last.
    injector.keyDown(55, {}, 1);
    injector.keyDown(55, {}, 2);
    injector.releaseAll(1);
    injector.tap(8, {PadModifier::command});
    injector.releaseAll(2);
    EXPECT_EQ(XInputWatcher::describe(watcher.waitFor(4)), (Seen{"+Super_L", "+c", "-c", "-Super_L"}));
}

TEST_F(XTest, ClicksScrollingAndMediaKeys)
{
    injector.click(0, 2);
    injector.click(1, 1);
    injector.click(2, 1);
    EXPECT_EQ(XInputWatcher::describe(watcher.waitFor(8)),
              (Seen{"+button1", "-button1", "+button1", "-button1", "+button3", "-button3", "+button2", "-button2"}));

    // Wheel steps of 40 pixels; what falls short carries over in the same direction.
    injector.scroll(0, 60);   // up 1, 20 left over
    injector.scroll(0, 20);   // up 1
    injector.scroll(0, -30);  // direction changed: nothing yet
    injector.scroll(90, 0);   // left 2
    injector.scroll(-40, 0);  // right 1
    EXPECT_EQ(XInputWatcher::describe(watcher.waitFor(10)),
              (Seen{"+button4", "-button4", "+button4", "-button4", "+button6", "-button6", "+button6", "-button6",
                    "+button7", "-button7"}));
    injector.scroll(0, 1e9); // capped
    EXPECT_EQ(watcher.waitFor(2u * XTestInputSink::maxWheelStepsPerScroll).size(),
              2u * XTestInputSink::maxWheelStepsPerScroll);
    EXPECT_EQ(watcher.drain().size(), 0u);

    for (auto key : {MediaKey::playPause, MediaKey::next, MediaKey::previous, MediaKey::mute, MediaKey::volumeUp,
                     MediaKey::volumeDown})
        injector.postSystemKey(mediaKeyNumber(key));
    injector.postSystemKey(2);
    injector.postSystemKey(3);
    injector.postSystemKey(99); // no such key
    EXPECT_EQ(XInputWatcher::describe(watcher.waitFor(16)),
              (Seen{"+XF86AudioPlay", "-XF86AudioPlay", "+XF86AudioNext", "-XF86AudioNext", "+XF86AudioPrev",
                    "-XF86AudioPrev", "+XF86AudioMute", "-XF86AudioMute", "+XF86AudioRaiseVolume",
                    "-XF86AudioRaiseVolume", "+XF86AudioLowerVolume", "-XF86AudioLowerVolume",
                    "+XF86MonBrightnessUp", "-XF86MonBrightnessUp", "+XF86MonBrightnessDown",
                    "-XF86MonBrightnessDown"}));
    EXPECT_EQ(watcher.drain().size(), 0u);
}

TEST_F(XTest, KeysStillHeldAreLetGoWhenTheBackendCloses)
{
    {
        XTestInputSink other;
        EventInjector second(other, workspace, time, time);
        second.keyDown(56, {}, 9);
        second.keyDown(0, {}, 9);
        EXPECT_EQ(XInputWatcher::describe(watcher.waitFor(2)), (Seen{"+Shift_L", "+a"}));
    }
    auto released = XInputWatcher::describe(watcher.waitFor(2));
    std::sort(released.begin(), released.end());
    EXPECT_EQ(released, (Seen{"-Shift_L", "-a"}));
}

TEST_F(XTest, TheKeymapIsKeptUntilTheServerSaysItChanged)
{
    for (int i = 0; i < 10; ++i)
        injector.tap(0, {}); // a
    auto taps = watcher.waitFor(20);
    ASSERT_EQ(taps.size(), 20u);
    const unsigned keyOfA = taps.front().keycode;
    EXPECT_EQ(XInputWatcher::describe(taps.front()), "+a");
    EXPECT_EQ(sink.keymapReads(), 1);

    // Another client swaps "a" and "b": the next tap must find "a" on its new key.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const KeyCode a = XKeysymToKeycode(other, XK_a), b = XKeysymToKeycode(other, XK_b);
    ASSERT_EQ(a, keyOfA);
    KeySym rowA[2] = {XK_b, XK_B}, rowB[2] = {XK_a, XK_A};
    XChangeKeyboardMapping(other, a, 2, rowA, 1);
    XChangeKeyboardMapping(other, b, 2, rowB, 1);
    XSync(other, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    injector.tap(0, {});
    auto swapped = watcher.waitFor(2);
    ASSERT_EQ(swapped.size(), 2u);
    EXPECT_EQ(XInputWatcher::describe(swapped.front()), "+a");
    EXPECT_EQ(swapped.front().keycode, b);
    EXPECT_EQ(sink.keymapReads(), 2);

    KeySym backA[2] = {XK_a, XK_A}, backB[2] = {XK_b, XK_B};
    XChangeKeyboardMapping(other, a, 2, backA, 1);
    XChangeKeyboardMapping(other, b, 2, backB, 1);
    XSync(other, False);
    XCloseDisplay(other);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    // Our own borrowing of a keycode for a symbol outside the layout is known without reading
    // the map again, and the keys of the layout stay where they are.
    injector.tap(0, {}); // takes the other client's changes in first
    EXPECT_EQ(XInputWatcher::describe(watcher.waitFor(2)), (Seen{"+a", "-a"}));
    const int beforeTyping = sink.keymapReads();
    injector.type("é", 1);
    EXPECT_EQ(XInputWatcher::typed(watcher.waitFor(2)), "é");
    injector.tap(0, {});
    auto again = watcher.waitFor(2);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(XInputWatcher::describe(again.front()), "+a");
    EXPECT_EQ(again.front().keycode, a);
    EXPECT_EQ(sink.keymapReads(), beforeTyping);
}

TEST(XTestInQt, ALineEditReceivesTheTappedAndTypedText)
{
    QLineEdit edit;
    edit.show();
    edit.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&edit));
    edit.setFocus();

    XTestInputSink sink;
    test::FakeWorkspace workspace;
    test::ManualTime time;
    EventInjector injector(sink, workspace, time, time);
    injector.tap(0, {PadModifier::shift});
    injector.type("日本語 ok", 1);
    injector.tap(11, {}); // b

    const QString expected = QString::fromUtf8("A日本語 okb");
    QElapsedTimer waited;
    waited.start();
    while (edit.text() != expected && waited.elapsed() < 10'000)
        QTest::qWait(10);
    EXPECT_EQ(edit.text().toStdString(), expected.toStdString());
}

TEST(XTestInputSinkWithoutDisplay, SaysThatTheDisplayIsMissing)
{
    XTestInputSink sink(":4242");
    EXPECT_FALSE(sink.trusted());
    EXPECT_EQ(sink.obstacle(), InputSink::Obstacle::noDisplay);
}
