/*
 * Checks what an ActionRunner does to the outside world for presses, releases, dial steps and
 * fader moves. The fakes around it write their effects as text lines into one Recorder, and a test
 * compares take(), which also empties the list, with the lines it expects. Time is a ManualTime,
 * so delays and long presses happen when a test advances it. The OBS tests extend the fixture with
 * a real client talking to a local server, and compare the requests that arrive there instead.
 */
#include "control/ActionRunner.h"

#include "control/EventInjector.h"
#include "control/MIDIOut.h"
#include "control/MackieControl.h"
#include "control/OBSClient.h"
#include "control/SystemControl.h"
#include "platform/AppInfo.h"
#include "platform/Backlight.h"
#include "platform/SystemAudio.h"
#include "platform/Workspace.h"
#include "support/FakeLocalFiles.h"
#include "support/FakeBacklight.h"
#include "support/FakeInputSink.h"
#include "support/FakeMidiSystem.h"
#include "support/FakeOBSServer.h"
#include "support/FakeWorkspace.h"
#include "support/ManualTime.h"
#include "support/MemorySecretStore.h"
#include "support/MemoryUserDefaults.h"

#include <QString>
#include <gtest/gtest.h>

#include <algorithm>

#include <limits>
#include <memory>
#include <random>

using namespace corvane;
using namespace std::chrono_literals;
using Calls = std::vector<std::string>;
using Action = PadConfig::Action;
using ActionKind = PadConfig::ActionKind;
using Control = PadConfig::Control;
using ControlKind = PadConfig::ControlKind;
using Target = PadConfig::ValueTarget;

namespace {

// Six significant digits hide the noise of widening a float: 0.45f is about 0.449999988 as a
// double and still prints as "0.45".
std::string number(double v)
{
    return QString::number(v, 'g', 6).toStdString();
}

// Every outside effect lands in one list, in the order it happened.
struct Recorder {
    Calls calls;
    // Packets that flush collects join the list at take(), behind everything recorded directly
    // since the last take. A list that mixes keys and MIDI therefore proves the order within each
    // kind, not between them.
    std::function<void()> flush; // collects what the fakes only keep for themselves
    Calls take()
    {
        if (flush)
            flush();
        auto out = std::move(calls);
        calls.clear();
        return out;
    }
};

class RecordingSink final : public InputSink {
public:
    explicit RecordingSink(Recorder& r) : r_(r) {}
    bool trusted() override { return true; }
    void key(std::uint16_t k, bool down, EventFlags f) override { pass([&] { fake.key(k, down, f); }); }
    void modifier(std::uint16_t k, bool down, EventFlags f) override { pass([&] { fake.modifier(k, down, f); }); }
    // size() counts bytes, not characters, so "héllo" in UTF-8 returns 6.
    std::size_t text(const std::string& chunk) override
    {
        pass([&] { fake.text(chunk); });
        return chunk.size();
    }
    void mouseButton(int b, bool down, int n, EventFlags f) override { pass([&] { fake.mouseButton(b, down, n, f); }); }
    void scroll(std::int32_t v, std::int32_t h, EventFlags f) override { pass([&] { fake.scroll(v, h, f); }); }
    void systemKey(int n, bool down) override { pass([&] { fake.systemKey(n, down); }); }

    test::FakeInputSink fake;

private:
    // Runs the call on the fake and then copies the line the fake added last. This relies on the
    // fake adding a line for the call: with none, back() would repeat an older line, or be
    // undefined on an empty list.
    template <typename F>
    void pass(F f)
    {
        f();
        r_.calls.push_back(fake.events.back());
    }
    Recorder& r_;
};

class RecordingAudio final : public SystemAudio {
public:
    explicit RecordingAudio(Recorder& r) : r_(r) {}
    // With present false there is nothing to read, but setVolume still records and stores. That
    // lets a test see that the runner tries to set the volume even without an output.
    std::optional<float> volume() override { return present ? std::optional<float>(level) : std::nullopt; }
    void setVolume(float v) override
    {
        r_.calls.push_back("volume " + number(v));
        level = v;
    }
    std::optional<bool> muted() override { return present ? std::optional<bool>(isMuted) : std::nullopt; }
    void setMuted(bool m) override
    {
        r_.calls.push_back(std::string("muted ") + (m ? "true" : "false"));
        isMuted = m;
    }

    bool present = true;
    float level = 0.5f;
    bool isMuted = false;

private:
    Recorder& r_;
};

class RecordingWorkspace final : public Workspace {
public:
    explicit RecordingWorkspace(Recorder& r) : r_(r) {}
    // Not recorded, so the runner's check for an installed application leaves no line in the
    // expected lists.
    bool hasApplication(const std::string& id) override { return fake.hasApplication(id); }
    bool openApplication(const std::string& id) override { return pass(fake.openApplication(id)); }
    bool openApplicationNamed(const std::string& n) override { return pass(fake.openApplicationNamed(n)); }
    void quitApplication(const std::string& id) override
    {
        fake.quitApplication(id);
        pass(true);
    }
    bool open(const std::string& target) override { return pass(fake.open(target)); }

    test::FakeWorkspace fake;

private:
    // The argument is evaluated before the body runs, so the fake has already noted its call when
    // back() is read. The fake's own result goes on to the runner, which needs it to tell success
    // from failure.
    bool pass(bool result)
    {
        r_.calls.push_back(fake.calls.back());
        return result;
    }
    Recorder& r_;
};

class RecordingBacklight final : public Backlight {
public:
    explicit RecordingBacklight(Recorder& r) : r_(r) {}
    bool available() override { return present; }
    // Without a backlight the level reads as none. set() would still record, so a missing
    // "brightness" line means that set() was not called.
    std::optional<float> level() override { return present ? std::optional<float>(current) : std::nullopt; }
    void set(float level) override
    {
        r_.calls.push_back("brightness " + number(level));
        current = level;
    }
    bool present = true;
    float current = 0.5f;

private:
    Recorder& r_;
};

std::string hexBytes(const MidiBytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Each byte brings its own leading blank, so "midi" + hexBytes reads "midi b1 07 7f" without
    // further separators. For 0xb1 the high half 11 gives "b" and the low half gives "1".
    for (auto b : bytes)
        out += std::string(" ") + digits[b >> 4] + digits[b & 0xF];
    return out;
}

PadConfig::KeyStroke keys(std::uint16_t code, std::vector<PadModifier> mods = {})
{
    return PadConfig::KeyStroke{code, std::move(mods)};
}

// Leaves everything but the kind unset. The builders below add what their kind needs, and the
// "without ..." cases use this bare action to check that missing settings are tolerated.
Action act(ActionKind kind)
{
    Action a;
    a.kind = kind;
    return a;
}

Action shortcut(std::uint16_t code, std::vector<PadModifier> mods = {})
{
    Action a = act(ActionKind::shortcut);
    a.keys = keys(code, std::move(mods));
    return a;
}

Action holdKeys(std::uint16_t code, std::vector<PadModifier> mods = {})
{
    Action a = act(ActionKind::hold);
    a.keys = keys(code, std::move(mods));
    return a;
}

Action typing(std::string text)
{
    Action a = act(ActionKind::text);
    a.text = std::move(text);
    return a;
}

Action preset(std::int64_t percent)
{
    // A volume preset is a system action with a percent and no system key, which sets it apart
    // from the volume keys built by systemKey().
    Action a = act(ActionKind::system);
    a.percent = percent;
    return a;
}

Action mouse(PadConfig::MouseOp op)
{
    Action a = act(ActionKind::system);
    a.mouse = op;
    return a;
}

Action systemKey(PadConfig::SystemKey key)
{
    Action a = act(ActionKind::system);
    a.system = key;
    return a;
}

Action macro(std::vector<std::pair<Action, std::optional<std::int64_t>>> steps)
{
    Action a = act(ActionKind::macro);
    // emplace() makes the list present even when it is empty. macro({}) and act(ActionKind::macro)
    // thus test two different inputs: no steps in the list, and no list.
    a.steps.emplace();
    // The reference is non-const so that the action can be moved out; steps is the function's own
    // copy, so the caller loses nothing.
    for (auto& [action, delay] : steps)
        a.steps->push_back(PadConfig::MacroStep{std::move(action), delay});
    return a;
}

PadConfig::MidiCC midiCC(std::int64_t channel, std::int64_t controller, std::optional<std::int64_t> value = {},
                         std::optional<bool> note = {}, std::optional<bool> mcu = {})
{
    // The order is positional: value, then the note flag, then the Mackie flag. Calls such as
    // midiCC(1, 300, {}, false, true) depend on it.
    return PadConfig::MidiCC{channel, controller, value, note, mcu};
}

Action midiAction(PadConfig::MidiCC m)
{
    Action a = act(ActionKind::midiCC);
    a.midi = m;
    return a;
}

Control control(ControlKind kind, std::optional<Action> action = std::nullopt, std::string id = "C1")
{
    // The id is what the runner keys its state by, and it shows up in lines such as
    // "toggle.C1:on". Two controls in one test need different ids unless they are meant to share
    // that state.
    Control c(std::move(id));
    c.kind = kind;
    c.title = "Vol";
    c.action = std::move(action);
    return c;
}

// Two sessions, so that tests can tell what one pad holds from what the other still holds.
constexpr SessionId kPad = 1, kOtherPad = 2;

// The fixture's members refer to those declared above them, so their order matters: the recorder
// comes before the fakes, and these before the objects under test. The runner is declared last and
// is therefore destroyed first, while everything it refers to still exists.
struct Runner : ::testing::Test {
    Recorder rec;
    RecordingSink sink{rec};
    RecordingAudio audio{rec};
    RecordingWorkspace workspace{rec};
    RecordingBacklight backlight{rec};
    test::ManualTime time;
    EventInjector injector{sink, workspace, time, time};
    test::FakeLocalFiles files;
    SystemControl system{audio, backlight, workspace, files};
    test::FakeMidiSystem midiSystem;
    test::MemoryUserDefaults defaults;
    MIDIOut midi{midiSystem, defaults, time, kAppIdentifier};
    MackieControl mackie{midiSystem, defaults, time, kAppIdentifier};
    test::MemorySecretStore secrets;
    OBSClient obs{defaults, secrets, time}; // not connected unless a test connects it
    // The fake sources keep their whole packet history, so these count what has already been
    // copied. Without them each take() would report the old packets again.
    std::size_t midiSeen = 0, mackieSeen = 0;
    std::unique_ptr<ActionRunner> runner;

    Runner()
    {
        midi.start();
        mackie.start();
        // MIDI packets as "midi <hex bytes>" from the MIDI source, "mcu ..." from the surface.
        rec.flush = [this] {
            // MIDI packets are copied before Mackie ones, whatever order they were sent in.
            auto& fromMidi = midiSystem.source(midi.portName()).sent;
            for (; midiSeen < fromMidi.size(); ++midiSeen)
                rec.calls.push_back("midi" + hexBytes(fromMidi[midiSeen]));
            auto& fromMackie = midiSystem.source(mackie.portName()).sent;
            for (; mackieSeen < fromMackie.size(); ++mackieSeen)
                rec.calls.push_back("mcu" + hexBytes(fromMackie[mackieSeen]));
        };
        reset();
    }

    // A fresh runner reporting into the same list.
    void reset()
    {
        // A new runner starts with no toggle states, stored positions or long presses, while the
        // fakes keep theirs. The callbacks belong to the runner and have to be set again for each
        // one.
        runner = std::make_unique<ActionRunner>(injector, obs, system, midi, mackie, time, time);
        runner->log = [this](const std::string& line) { rec.calls.push_back("log " + line); };
        // With the toggle controls' states as the status will show them.
        runner->onStatus = [this] {
            std::string line = "status {";
            // The state of alternating shortcuts lives in the same map under the keys prefix and
            // is left out here. That is why an alternating shortcut adds nothing to a status line,
            // and why a runner without toggle controls reports "status {}".
            for (const auto& [id, on] : runner->toggles())
                if (!id.starts_with(ActionRunner::kKeysTogglePrefix))
                    line += std::string(ActionRunner::kToggleStatusPrefix) + id + (on ? ":on" : ":off");
            rec.calls.push_back(line + "}");
        };
        runner->onRemember = [this](const std::string& id, std::int64_t percent) {
            rec.calls.push_back("remember " + id + " " + std::to_string(percent));
        };
    }

    // What the desktop sees as down: keys and modifiers pressed by events and not released.
    std::set<std::string> downOnDesktop() const
    {
        std::set<std::string> down;
        for (const auto& e : sink.fake.events) {
            // Splits a line such as "key 55 down 100000" at its first three blanks. When a line
            // has fewer blanks, npos + 1 wraps to 0, so substr still gets a valid start; such
            // lines are then dropped by the check of the first word.
            auto first = e.find(' '), second = e.find(' ', first + 1), third = e.find(' ', second + 1);
            std::string what = e.substr(0, first), code = e.substr(first + 1, second - first - 1);
            std::string dir = e.substr(second + 1, third - second - 1);
            if (what != "key" && what != "mod")
                continue;
            // A set, not a count: two downs of one key are undone by a single up, and an up
            // without a down changes nothing. Tests that care about the number of events compare
            // take() instead.
            if (dir == "down")
                down.insert(what + " " + code);
            else
                down.erase(what + " " + code);
        }
        return down;
    }

    bool injectorHoldsNothing() const
    {
        // A session may keep an entry with nothing in it, so the contents are checked, not the
        // size of the map.
        for (const auto& [s, k] : injector.heldKeys())
            if (!k.empty())
                return false;
        for (const auto& [s, m] : injector.heldModifiers())
            if (!m.empty())
                return false;
        return true;
    }
};

// The order is visible in the events. Shift goes down first with flags 20000, then command with
// 120000, then the key. On release the key comes up first, then shift, leaving 100000, then
// command, leaving 0.
const std::vector<PadModifier> kShiftCommand{PadModifier::shift, PadModifier::command};

} // namespace

// Every kind of control that runs an action does so alike on press; a toggle also reports its
// new state first. Folders and unknown controls do nothing.
TEST_F(Runner, PressAndReleaseTableOverControlAndActionKinds)
{
    using M = PadConfig::MouseOp;
    using K = PadConfig::SystemKey;
    // What one action should do on a button-like control. The press and release lists are compared
    // separately, so a key or note that is let go too early shows up in the wrong list.
    struct Case {
        std::string name;
        Action action;
        Calls press;
        Calls release;
    };
    Action openInstalled = act(ActionKind::openApp);
    openInstalled.app = PadConfig::AppRef{"org.example.Editor", "Editor"};
    Action openByName = act(ActionKind::openApp);
    openByName.app = PadConfig::AppRef{"org.example.Missing", "Missing App"};
    Action openNoName = act(ActionKind::openApp);
    // Neither installed nor named, so nothing is left to try and the press must stay silent.
    openNoName.app = PadConfig::AppRef{"org.example.Missing", std::nullopt};
    // Copied from the installed application, so that the quit flag is the sole difference between
    // opening and quitting.
    Action quit = openInstalled;
    quit.quit = true;
    Action web = act(ActionKind::openURL);
    web.url = "https://example.com/a";
    Action ftp = act(ActionKind::openURL);
    ftp.url = "ftp://example.com/";
    Action alternate = act(ActionKind::toggle);
    alternate.keys = keys(11);
    alternate.keys2 = keys(12);
    // A mouse operation that is present wins over the percent even when it is unknown, so the
    // volume must not move to 30 %.
    Action unknownMouseWithPercent = mouse(M::unknown);
    unknownMouseWithPercent.percent = 30;

    // In the MIDI rows, channels count from 1 but are sent from 0: channel 2 gives b1, and 0 and
    // 17 are held to b0 and 9f. Controller, note and value are held to 0 to 127, so 200 becomes 7f
    // and -4 becomes 00. Without a value a control change sends 127 (7f) and a note 100 (64). The
    // Mackie button ignores channel 9 and value 3, sends on 90, and wins over the note flag.
    const std::vector<Case> cases = {
        {"shortcut", shortcut(1, {PadModifier::command}),
         {"mod 55 down 100000", "key 1 down 100000", "key 1 up 100000", "mod 55 up 0"}, {}},
        {"shortcut without keys", act(ActionKind::shortcut), {}, {}},
        {"hold", holdKeys(0, kShiftCommand),
         {"mod 56 down 20000", "mod 55 down 120000", "key 0 down 120000"},
         {"key 0 up 120000", "mod 56 up 100000", "mod 55 up 0"}},
        {"hold without keys", act(ActionKind::hold), {}, {}},
        {"alternating shortcut", alternate, {"key 11 down 0", "key 11 up 0"}, {}},
        {"open installed app", openInstalled, {"open org.example.Editor"}, {}},
        {"open app by name", openByName, {"openNamed Missing App"}, {}},
        {"open unknown app without name", openNoName, {}, {}},
        {"quit app", quit, {"quit org.example.Editor"}, {}},
        {"open app without app", act(ActionKind::openApp), {}, {}},
        {"open web address", web, {"open-target https://example.com/a"}, {}},
        {"refused address", ftp, {"log 開けない URL: ftp://example.com/"}, {}},
        {"open without address", act(ActionKind::openURL), {"log 開けない URL: "}, {}},
        {"text", typing("héllo"), {"text héllo"}, {}},
        {"text absent", act(ActionKind::text), {}, {}},
        {"macro runs its first step at once", macro({{shortcut(2), 500}, {typing("later"), std::nullopt}}),
         {"key 2 down 0", "key 2 up 0"}, {}},
        {"left click", mouse(M::leftClick), {"mouse 0 down 1 0", "mouse 0 up 1 0"}, {}},
        {"right click", mouse(M::rightClick), {"mouse 1 down 1 0", "mouse 1 up 1 0"}, {}},
        {"double click", mouse(M::doubleClick),
         {"mouse 0 down 1 0", "mouse 0 up 1 0", "mouse 0 down 2 0", "mouse 0 up 2 0"}, {}},
        {"middle click", mouse(M::middleClick), {"mouse 2 down 1 0", "mouse 2 up 1 0"}, {}},
        {"scroll up", mouse(M::scrollUp), {"scroll 60 0 0"}, {}},
        {"scroll down", mouse(M::scrollDown), {"scroll -60 0 0"}, {}},
        {"scroll left", mouse(M::scrollLeft), {"scroll 0 60 0"}, {}},
        {"scroll right", mouse(M::scrollRight), {"scroll 0 -60 0"}, {}},
        {"unknown mouse operation with a percent", unknownMouseWithPercent, {}, {}},
        {"volume preset", preset(45), {"volume 0.45", "status {}"}, {}},
        // Volume and brightness keys are carried out here, never left to a media-key daemon.
        {"volume up key", systemKey(K::volumeUp), {"volume 0.55"}, {}},
        {"volume down key", systemKey(K::volumeDown), {"volume 0.45"}, {}},
        {"mute key", systemKey(K::mute), {"muted true"}, {}},
        {"play key", systemKey(K::playPause), {"sys 16 down", "sys 16 up"}, {}},
        {"next key", systemKey(K::next), {"sys 17 down", "sys 17 up"}, {}},
        {"previous key", systemKey(K::previous), {"sys 18 down", "sys 18 up"}, {}},
        {"brightness up key", systemKey(K::brightnessUp), {"brightness 0.55"}, {}},
        {"brightness down key", systemKey(K::brightnessDown), {"brightness 0.45"}, {}},
        {"unknown system key", systemKey(K::unknown), {}, {}},
        {"system without anything", act(ActionKind::system), {}, {}},
        {"control change", midiAction(midiCC(2, 7)), {"midi b1 07 7f"}, {}},
        {"control change clamped", midiAction(midiCC(0, 200, 300, false, false)), {"midi b0 7f 7f"}, {}},
        {"note held until release", midiAction(midiCC(1, 60, std::nullopt, true)), {"midi 90 3c 64"},
         {"midi 80 3c 00"}},
        {"note clamped", midiAction(midiCC(17, -4, 5, true)), {"midi 9f 00 05"}, {"midi 8f 00 00"}},
        {"Mackie button held until release", midiAction(midiCC(9, 94, 3, true, true)), {"mcu 90 5e 7f"},
         {"mcu 90 5e 00"}},
        {"MIDI action without settings", act(ActionKind::midiCC), {}, {}},
        {"unknown action", act(ActionKind::unknown), {}, {}},
    };
    // The Missing application is deliberately absent, which sends its case down the path that
    // opens by name.
    workspace.fake.installed = {"org.example.Editor"};

    for (const auto& c : cases)
        for (auto kind : allCases<ControlKind>()) {
            SCOPED_TRACE(c.name + " on a " + std::string(rawValue(kind)));
            // A toggle left on by the previous case would switch off on this press and report the
            // opposite state.
            reset();
            // The volume and brightness keys work from the current level: 0.5 gives 0.55 or 0.45.
            // Without this reset the expected numbers would drift from one kind of control to the
            // next.
            audio.level = 0.5f;
            audio.isMuted = false;
            backlight.current = 0.5f;
            rec.take();
            Control ctl = control(kind, c.action);
            runner->press(ctl, kPad);
            Calls pressed = c.press;
            // A toggle reports once for its own flip, before the action runs. A volume preset on a
            // toggle therefore gives two status lines, the second also showing the toggle on.
            if (kind == ControlKind::toggle) {
                // Every status notice now shows the toggle switched on.
                std::replace(pressed.begin(), pressed.end(), std::string("status {}"), std::string("status {toggle.C1:on}"));
                pressed.insert(pressed.begin(), "status {toggle.C1:on}");
            }
            // This comes after the toggle's changes and overrides the table, because these two
            // kinds must not run any action.
            if (kind == ControlKind::folder || kind == ControlKind::unknown)
                pressed.clear();
            EXPECT_EQ(rec.take(), pressed);
            if (kind == ControlKind::folder || kind == ControlKind::unknown)
                continue;
            // No time passes between press and release, so a volume preset stays below the 800 ms
            // from which a release would restore the old volume.
            runner->release(ctl, kPad);
            EXPECT_EQ(rec.take(), c.release);
            // Checked after each case, so a hold that leaks is reported under its own name and not
            // by a later case.
            EXPECT_TRUE(injectorHoldsNothing());
        }
}

TEST_F(Runner, ControlWithoutActionDoesNothingButAToggleStillFlips)
{
    runner->press(control(ControlKind::button), kPad);
    runner->release(control(ControlKind::button), kPad);
    EXPECT_EQ(rec.take(), Calls{});
    runner->press(control(ControlKind::toggle), kPad);
    EXPECT_EQ(rec.take(), Calls{"status {toggle.C1:on}"});
    // The flip is stored as well as reported, although no action ran.
    EXPECT_EQ(runner->toggles().at("C1"), true);
}

TEST_F(Runner, ToggleControlAlternatesBetweenActionAndOffAction)
{
    Control c = control(ControlKind::toggle, typing("on"));
    c.offAction = typing("off");
    runner->press(c, kPad);
    runner->release(c, kPad);
    runner->press(c, kPad);
    runner->release(c, kPad);
    runner->press(c, kPad);
    // The off action runs on the second press, not on a release: both releases in between add no
    // line.
    EXPECT_EQ(rec.take(), (Calls{"status {toggle.C1:on}", "text on", "status {toggle.C1:off}", "text off",
                                 "status {toggle.C1:on}", "text on"}));
    EXPECT_EQ(runner->toggles().at("C1"), true);

    c.offAction.reset();
    // The toggle was left on, so this press switches it off. Without an off action the normal
    // action runs in both directions, which is why both lines say "text on".
    runner->press(c, kPad);
    runner->press(c, kPad);
    EXPECT_EQ(rec.take(), (Calls{"status {toggle.C1:off}", "text on", "status {toggle.C1:on}", "text on"}));
}

TEST_F(Runner, AlternatingShortcutKeepsItsStateUnderTheControlOrSharedByMacros)
{
    Action alternate = act(ActionKind::toggle);
    alternate.keys = keys(11);
    alternate.keys2 = keys(12, {PadModifier::shift});
    Control c = control(ControlKind::button, alternate);
    // Three presses send the first, second and first key set again, and leave the state true,
    // false and true in turn.
    for (int i = 0; i < 3; ++i)
        runner->press(c, kPad);
    EXPECT_EQ(rec.take(), (Calls{"key 11 down 0", "key 11 up 0", "mod 56 down 20000", "key 12 down 20000",
                                 "key 12 up 20000", "mod 56 up 0", "key 11 down 0", "key 11 up 0"}));
    EXPECT_EQ(runner->toggles().at("keys.C1"), true);

    // Without keys2 the same keys every time.
    Action single = act(ActionKind::toggle);
    single.keys = keys(13);
    runner->run(single, std::string("C2"), kPad, true);
    runner->run(single, std::string("C2"), kPad, true);
    EXPECT_EQ(rec.take(), (Calls{"key 13 down 0", "key 13 up 0", "key 13 down 0", "key 13 up 0"}));

    // Macro steps have no control: every macro shares one state.
    runner->run(macro({{alternate, std::nullopt}}), std::string("M1"), kPad, true);
    // The second macro finds the shared state true and so sends the second key set, ending at
    // false. The first macro gave 2 events for key 11, this one 4 for shift and key 12, which
    // makes the 6 counted below.
    runner->run(macro({{alternate, std::nullopt}}), std::string("M2"), kPad, true);
    EXPECT_EQ(runner->toggles().at("keys."), false);
    EXPECT_EQ(runner->toggles().count("keys.M1"), 0u);
    EXPECT_EQ(rec.take().size(), 6u);
}

TEST_F(Runner, VolumePresetClampsUnmutesAndReportsStatus)
{
    // The percent is held to 0 to 100 before it becomes a volume: 150 gives 1 and -3 gives 0.
    const std::pair<std::int64_t, std::string> cases[] = {{150, "1"}, {-3, "0"}, {45, "0.45"}, {100, "1"}};
    for (const auto& [percent, volume] : cases) {
        runner->run(preset(percent), std::string("P"), kPad, true);
        EXPECT_EQ(rec.take(), (Calls{"volume " + volume, "status {}"})) << percent;
    }
    audio.isMuted = true;
    runner->run(preset(20), std::string("P"), kPad, true);
    // The volume is set before the mute is lifted, so the old level is not heard in between. The
    // runs above show that no "muted false" is sent when nothing was muted.
    EXPECT_EQ(rec.take(), (Calls{"volume 0.2", "muted false", "status {}"}));
    // Compares the float itself, since the printed text would hide a difference beyond six digits.
    EXPECT_EQ(audio.level, 0.2f);

    // Without an output nothing can be set, and the preset still reports.
    audio.present = false;
    runner->run(preset(20), std::string("P"), kPad, true);
    EXPECT_EQ(rec.take(), (Calls{"volume 0.2", "status {}"}));
}

TEST_F(Runner, LongPressOfVolumePresetRestoresAndRemembersTheVolume)
{
    Control c = control(ControlKind::button, preset(80), "P1");
    c.title = "会議";
    struct Case {
        // The threshold is inclusive: 800 ms restores and remembers, 799 ms leaves the preset's
        // volume in place.
        std::chrono::milliseconds held;
        float before;
        Calls release;
    };
    // 0.015f lies just below 0.015. Multiplied by 100 as a float it rounds to exactly 1.5 and then
    // to 2 %, whereas in double it would stay below 1.5 and give 1 %.
    const Case cases[] = {
        {1000ms, 0.25f, {"volume 0.25", "log プリVol「会議」を 25% に覚え直しました", "remember P1 25"}},
        {800ms, 0.25f, {"volume 0.25", "log プリVol「会議」を 25% に覚え直しました", "remember P1 25"}},
        {799ms, 0.25f, {}},
        {500ms, 0.25f, {}},
        // Rounded in single precision, halves away from zero.
        {900ms, 0.015f, {"volume 0.015", "log プリVol「会議」を 2% に覚え直しました", "remember P1 2"}},
        {900ms, 0.0f, {"volume 0", "log プリVol「会議」を 0% に覚え直しました", "remember P1 0"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.held.count()) + " ms");
        // Set before the press, because the press reads this level and keeps it for the release.
        audio.level = k.before;
        runner->press(c, kPad);
        EXPECT_EQ(rec.take(), (Calls{"volume 0.8", "status {}"}));
        // The entry is stored under the control's id at the press and removed by the release, also
        // after a short press. An entry left behind could make a later release restore an outdated
        // volume.
        ASSERT_EQ(runner->preVolPress().count("P1"), 1u);
        time.advance(k.held);
        runner->release(c, kPad);
        EXPECT_EQ(rec.take(), k.release);
        EXPECT_EQ(runner->preVolPress().count("P1"), 0u);
    }

    // A second release finds no entry; a volume that cannot be read at the press leaves none.
    runner->release(c, kPad);
    audio.present = false;
    runner->press(c, kPad);
    EXPECT_EQ(runner->preVolPress().count("P1"), 0u);
    audio.present = true;
    // Well past the threshold, so it is the missing entry and not a short press that keeps the
    // release from restoring. The output is back as well, so a restore would have been recorded.
    time.advance(2s);
    runner->release(c, kPad);
    EXPECT_EQ(rec.take(), (Calls{"volume 0.8", "status {}"}));

    // A percent makes a volume preset also beside a mouse operation: the press runs the mouse
    // operation alone (it takes precedence), yet a long press restores and remembers the volume.
    struct MouseCase {
        const char* name;
        PadConfig::MouseOp op;
        Calls press;
    };
    const MouseCase mouseCases[] = {
        {"left click", PadConfig::MouseOp::leftClick, {"mouse 0 down 1 0", "mouse 0 up 1 0"}},
        {"unknown mouse operation", PadConfig::MouseOp::unknown, {}},
    };
    for (const auto& m : mouseCases) {
        SCOPED_TRACE(m.name);
        Action clickAndPreset = mouse(m.op);
        clickAndPreset.percent = 40;
        Control clicker = control(ControlKind::button, clickAndPreset, "P2");
        clicker.title = "クリック";
        // The press does not touch the volume here, so the release writes back the 0.6 that is
        // still set. It also stores 60 in place of the action's 40.
        audio.level = 0.6f;
        runner->press(clicker, kPad);
        EXPECT_EQ(rec.take(), m.press);
        time.advance(2s);
        runner->release(clicker, kPad);
        EXPECT_EQ(rec.take(),
                  (Calls{"volume 0.6", "log プリVol「クリック」を 60% に覚え直しました", "remember P2 60"}));
    }
}

TEST_F(Runner, FaderWithoutTargetRepeatsDecreaseAndIncreaseByWholeSteps)
{
    Control f = control(ControlKind::fader, std::nullopt, "F1");
    f.decrease = typing("-");
    f.increase = typing("+");
    struct Move {
        double value;
        Calls calls;
        double stored;
    };
    // One step is 0.05 of the travel, and the stored position moves by whole steps, not to the
    // finger. From 0, a move to 0.12 is 2.4 steps: two are run and 0.1 is stored. From 0.1, a move
    // to 0.04 is -1.2 steps: one is run and 0.05 is stored.
    const Move moves[] = {
        {0.0, {}, 0.0},                    // first value is only stored
        {0.12, {"text +", "text +"}, 0.1}, // two whole steps; the rest waits
        {0.07, {}, 0.1},                   // -0.6 of a step: nothing yet
        {0.04, {"text -"}, 0.05},
    };
    for (const auto& m : moves) {
        runner->setValue(f, m.value, kPad);
        EXPECT_EQ(rec.take(), m.calls) << m.value;
        // Compared with a tolerance, because sums and multiples of 0.05 are not exact in binary.
        EXPECT_NEAR(runner->lastValue().at("F1"), m.stored, 1e-9) << m.value;
    }

    // Full travels, also from out-of-range positions, repeat twenty times.
    Control g = f;
    // Stored positions are kept by id, so the copy starts without one, and F1 keeps its 0.05 for
    // the last check of this test.
    g.id = "F2";
    // Positions are held to 0 to 1 before the steps are counted, so -5 counts as 0 and 7 as 1;
    // not-a-number counts as 0 too. A full travel is 1 / 0.05 = 20 steps.
    const Move jumps[] = {
        {0.0, {}, 0.0},
        {1.0, Calls(20, "text +"), 1.0},
        {-5.0, Calls(20, "text -"), 0.0},
        {7.0, Calls(20, "text +"), 1.0},
        {std::numeric_limits<double>::quiet_NaN(), Calls(20, "text -"), 0.0},
    };
    for (const auto& m : jumps) {
        runner->setValue(g, m.value, kPad);
        EXPECT_EQ(rec.take(), m.calls) << m.value;
        EXPECT_EQ(runner->lastValue().at("F2"), m.stored) << m.value;
    }

    // Without the action for a direction nothing moves, and the stored position stays.
    f.increase.reset();
    // The move is worth nine steps up. Storing 0.5 although nothing ran would swallow those steps,
    // so the position must stay at 0.05.
    runner->setValue(f, 0.5, kPad);
    EXPECT_EQ(rec.take(), Calls{});
    EXPECT_NEAR(runner->lastValue().at("F1"), 0.05, 1e-9);
}

TEST_F(Runner, DialStepsWithoutTargetRepeatUpToTwentyTimes)
{
    Control d = control(ControlKind::dial, std::nullopt, "D1");
    d.decrease = typing("-");
    d.increase = typing("+");
    // The repeat count is capped at 20 in both directions. The smallest 64-bit number is included
    // because negating it overflows.
    const std::pair<std::int64_t, std::size_t> cases[] = {
        {3, 3}, {-2, 2}, {0, 0}, {25, 20}, {-25, 20},
        {std::numeric_limits<std::int64_t>::max(), 20}, {std::numeric_limits<std::int64_t>::min(), 20}};
    for (auto [steps, count] : cases) {
        runner->step(d, steps, kPad);
        auto calls = rec.take();
        EXPECT_EQ(calls.size(), count) << steps;
        if (!calls.empty()) {
            EXPECT_EQ(calls.front(), steps < 0 ? "text -" : "text +");
        }
    }
    // Any other target than scroll or a MIDI control change steps the same way.
    d.target = Target{Target::Kind::systemVolume, std::nullopt, std::nullopt};
    runner->step(d, 2, kPad);
    // A MIDI target without MIDI settings has nothing to send to, so it falls back to the decrease
    // and increase actions.
    d.target = Target{Target::Kind::midiCC, std::nullopt, std::nullopt};
    runner->step(d, -1, kPad);
    EXPECT_EQ(rec.take(), (Calls{"text +", "text +", "text -"}));
}

TEST_F(Runner, MidiNotesAndMackieButtonsOutsideAPressAreLetGoAtOnce)
{
    Action note = midiAction(midiCC(3, 60, 90, true));
    Action button = midiAction(midiCC(1, 300, std::nullopt, false, true));
    // The last argument says whether a control's release will follow. With false nobody would let
    // the note go later, so its off message comes straight after the on message.
    runner->run(note, std::string("N"), kPad, false);
    runner->run(button, std::string("N"), kPad, false);
    EXPECT_EQ(rec.take(), (Calls{"midi 92 3c 5a", "midi 82 3c 00", "mcu 90 7f 7f", "mcu 90 7f 00"}));

    runner->runMacro({{note, std::nullopt}, {button, std::nullopt}}, kPad);
    EXPECT_EQ(rec.take(), (Calls{"midi 92 3c 5a", "midi 82 3c 00"}));
    // The first step has no delay of its own, and an absent delay means 30 ms, so the button in
    // the second step is sent at this moment.
    time.advance(30ms);
    EXPECT_EQ(rec.take(), (Calls{"mcu 90 7f 7f", "mcu 90 7f 00"}));

    // Repeated by a dial: pressed and let go each time.
    Control d = control(ControlKind::dial, std::nullopt, "D1");
    d.increase = note;
    runner->step(d, 2, kPad);
    EXPECT_EQ(rec.take(), (Calls{"midi 92 3c 5a", "midi 82 3c 00", "midi 92 3c 5a", "midi 82 3c 00"}));
    // The notes were already let go during the step, so this release must not send a second off
    // message.
    runner->release(d, kPad);
    EXPECT_EQ(rec.take(), Calls{});

    // A toggle turned off by a note lets that note go, not the other one.
    Control t = control(ControlKind::toggle, midiAction(midiCC(1, 60, std::nullopt, true)), "T1");
    // Note 61 is 3d and the action's note 60 is 3c, so the off messages show which of the two was
    // let go.
    t.offAction = midiAction(midiCC(1, 61, std::nullopt, true));
    runner->press(t, kPad);
    runner->release(t, kPad);
    EXPECT_EQ(rec.take(), (Calls{"status {toggle.T1:on}", "midi 90 3c 64", "midi 80 3c 00"}));
    runner->press(t, kPad);
    runner->release(t, kPad);
    EXPECT_EQ(rec.take(), (Calls{"status {toggle.T1:off}", "midi 90 3d 64", "midi 80 3d 00"}));
}

TEST_F(Runner, ASessionThatEndsLetsGoOfEverythingItsControlsHold)
{
    Control button = control(ControlKind::button, midiAction(midiCC(1, 20, std::nullopt, false, true)), "B");
    Control keys = control(ControlKind::button, holdKeys(7), "K");
    Control note = control(ControlKind::button, midiAction(midiCC(3, 60, 90, true)), "N");
    Control dial = control(ControlKind::dial, std::nullopt, "D");
    dial.increase = holdKeys(9);
    for (const Control& c : {button, keys, note})
        runner->press(c, kPad);
    runner->step(dial, 1, kPad);
    // The same note is held by both pads, to check that ending one session leaves the other's hold
    // alone.
    runner->press(note, kOtherPad);
    rec.take();

    runner->releaseSession(kPad);
    // Keys come up newest first: 9 was pressed by the dial after 7. The note's off message is sent
    // even though the other pad still holds the same note; that pad sends its own when it lets go.
    EXPECT_EQ(rec.take(), (Calls{"key 9 up 0", "key 7 up 0", "midi 82 3c 00", "mcu 90 14 00"}));
    EXPECT_TRUE(downOnDesktop().empty());
    // Nothing is let go twice, and the other pad still holds its note until it lets go.
    runner->releaseSession(kPad);
    EXPECT_EQ(rec.take(), Calls{});
    runner->release(note, kOtherPad);
    EXPECT_EQ(rec.take(), (Calls{"midi 82 3c 00"}));
}

TEST_F(Runner, MidiAndMackieTargetsFollowFadersAndDials)
{
    Control f = control(ControlKind::fader, std::nullopt, "M1");
    f.target = Target{Target::Kind::midiCC, std::nullopt, midiCC(2, 11)};
    // The position is scaled by 127 and rounded: 0.5 gives 63.5 and so 64 (40), 0.25 gives 31.75
    // and so 32 (20). The 2.0 is held to 1 and gives 7f.
    for (double v : {0.0, 0.5, 1.0, 0.25, 2.0})
        runner->setValue(f, v, kPad);
    EXPECT_EQ(rec.take(), (Calls{"midi b1 0b 00", "midi b1 0b 40", "midi b1 0b 7f", "midi b1 0b 20", "midi b1 0b 7f"}));
    f.target->midi.reset();
    runner->setValue(f, 0.5, kPad);
    EXPECT_EQ(rec.take(), Calls{});

    // Mackie fader: the touch note starts the first move and ends 0.4 s after the last.
    f.target = Target{Target::Kind::mcuFader, std::nullopt, midiCC(3, 0)};
    runner->setValue(f, 0.5, kPad);
    time.advance(200ms);
    // A second move within the 0.4 s sends no new touch and starts the wait again, so the touch
    // ends 600 ms after the first move.
    runner->setValue(f, 1.0, kPad);
    EXPECT_EQ(rec.take(), (Calls{"mcu 90 6a 7f e2 00 40", "mcu e2 7f 7f"}));
    time.advance(400ms);
    EXPECT_EQ(rec.take(), (Calls{"mcu 90 6a 00"}));
    f.target->midi.reset(); // channel 1
    runner->setValue(f, 0.0, kPad);
    EXPECT_EQ(rec.take(), (Calls{"mcu 90 68 7f e0 00 00"}));
    // These targets take the position as it is, so none is stored. A stored value would matter
    // just for targets that work with differences.
    EXPECT_TRUE(runner->lastValue().empty());

    // Relative MIDI dial: from 64, clamped and kept.
    Control d = control(ControlKind::dial, std::nullopt, "R1");
    d.target = Target{Target::Kind::midiCC, std::nullopt, midiCC(1, 16)};
    // The running value starts at 64, so 3 gives 67 (43), and -100 stops at 0. A step of 0 sends
    // the value once more. The two extremes must stop at 7f and 00, although adding them plainly
    // could overflow.
    const std::pair<std::int64_t, std::string> steps[] = {
        {3, "midi b0 10 43"}, {-100, "midi b0 10 00"}, {0, "midi b0 10 00"}, {5, "midi b0 10 05"},
        {std::numeric_limits<std::int64_t>::max(), "midi b0 10 7f"},
        {std::numeric_limits<std::int64_t>::min(), "midi b0 10 00"}};
    for (const auto& [n, sent] : steps) {
        runner->step(d, n, kPad);
        EXPECT_EQ(rec.take(), Calls{sent}) << n;
    }
    EXPECT_EQ(runner->midiValues().at("R1"), 0);
}

namespace {

// The runner driving a real OBS client connected to an OBS server on loopback.
struct RunnerWithOBS : Runner {
    test::FakeOBSServer server;

    void SetUp() override
    {
        // Two inputs of different capture kinds, so that the microphone command, which names no
        // input, has to choose "Mic" itself.
        server.inputs = {{"Mic", "pulse_input_capture", false}, {"Desktop", "pulse_output_capture", false}};
        server.scenes = {{"Intro", 0}, {"Live", 1}};
        // The server picks its port, so the client must be told it before connecting.
        obs.setPort(server.port());
        obs.connect();
        // Identified, and the input list read (the microphone flag comes from it).
        ASSERT_TRUE(test::FakeOBSServer::waitFor([&] { return obs.status().micMuted.has_value(); }));
        requestsOf([] {}); // the client's own start-up requests are all in
    }

    // The requests `action` sent, as "Type {data}", in order. A marker request sent after them
    // tells when OBS has seen them all.
    Calls requestsOf(const std::function<void()>& action)
    {
        int connection = server.lastConnection();
        std::size_t before = server.requests(connection).size();
        // Counted before the action, so that the wait below ends at this call's marker and not at
        // one from an earlier call.
        std::size_t markers = server.requests(connection, "Marker").size();
        action();
        obs.request("Marker");
        EXPECT_TRUE(test::FakeOBSServer::waitFor(
            [&] { return server.requests(connection, "Marker").size() > markers; }));
        auto all = server.requests(connection);
        Calls out;
        // Starts at the first request after the call began and stops at the marker. Earlier calls
        // waited for their own markers, so the one met here is the one just sent.
        for (auto i = before; i < all.size(); ++i) {
            std::string type = json::dumpCompact(all[i]["requestType"]);
            if (type == "\"Marker\"")
                break;
            // Requests without data give the bare type, which is why "ToggleRecord" stands alone
            // in the expected lists.
            out.push_back(type + (all[i].contains("requestData") ? " " + json::dumpCompact(all[i]["requestData"]) : ""));
        }
        return out;
    }
};

Action obsAction(OBSCommand::Op op, std::optional<std::string> target = std::nullopt)
{
    Action a = act(ActionKind::obs);
    a.obs = OBSCommand{op, std::move(target)};
    return a;
}

} // namespace

TEST_F(RunnerWithOBS, ObsActionsAndInputVolumeTargetsReachOBS)
{
    using Op = OBSCommand::Op;
    // Every kind of control that runs an action sends it.
    for (auto kind : {ControlKind::button, ControlKind::toggle, ControlKind::fader, ControlKind::knob,
                      ControlKind::dial}) {
        Control c = control(kind, obsAction(Op::toggleRecord), "O1");
        EXPECT_EQ(requestsOf([&] {
                      runner->press(c, kPad);
                      runner->release(c, kPad);
                  }),
                  Calls{"\"ToggleRecord\""})
            << rawValue(kind);
    }
    struct Case {
        Action action;
        Calls sent;
    };
    // Commands that lack what they need, such as a scene change without a scene name, must send
    // nothing at all instead of an incomplete request.
    const Case cases[] = {
        {obsAction(Op::setScene, "Live"), {"\"SetCurrentProgramScene\" {\"sceneName\":\"Live\"}"}},
        {obsAction(Op::setScene), {}},
        {obsAction(Op::toggleMic), {"\"ToggleInputMute\" {\"inputName\":\"Mic\"}"}},
        {obsAction(Op::toggleMute, "Desktop"), {"\"ToggleInputMute\" {\"inputName\":\"Desktop\"}"}},
        {obsAction(Op::saveReplay), {"\"SaveReplayBuffer\""}},
        {act(ActionKind::obs), {}},
        {macro({{obsAction(Op::toggleStream), 0}, {obsAction(Op::toggleVirtualCam), std::nullopt}}),
         {"\"ToggleStream\"", "\"ToggleVirtualCam\""}},
    };
    for (const auto& k : cases)
        EXPECT_EQ(requestsOf([&] {
                      runner->run(k.action, std::string("O2"), kPad, true);
                      // One millisecond is far below the 30 ms of an absent delay, so both macro
                      // requests arriving shows that an explicit 0 means no gap.
                      time.advance(1ms);
                  }),
                  k.sent);

    // An OBS input fader sends the cube of its position.
    Control f = control(ControlKind::fader, std::nullopt, "O3");
    f.target = Target{Target::Kind::obsInputVolume, std::string("Mic"), std::nullopt};
    // 0.5 cubed is 0.125. The 1.5 is held to 1 before cubing, otherwise it would ask for a gain of
    // 3.375.
    EXPECT_EQ(requestsOf([&] {
                  runner->setValue(f, 0.5, kPad);
                  runner->setValue(f, 1.5, kPad);
              }),
              (Calls{"\"SetInputVolume\" {\"inputName\":\"Mic\",\"inputVolumeMul\":0.125}",
                     "\"SetInputVolume\" {\"inputName\":\"Mic\",\"inputVolumeMul\":1.0}"}));
    // Without an input name there is nothing to address, so the move is dropped.
    f.target->input.reset();
    EXPECT_EQ(requestsOf([&] { runner->setValue(f, 0.5, kPad); }), Calls{});
    EXPECT_TRUE(runner->lastValue().empty());
}

TEST_F(Runner, ScrollTargetsFollowPositionChangesAndDialSteps)
{
    Control f = control(ControlKind::fader, std::nullopt, "S1");
    f.target = Target{Target::Kind::scroll, std::nullopt, std::nullopt};
    runner->setValue(f, 0.5, kPad); // the first value scrolls nothing
    runner->setValue(f, 0.6, kPad);
    runner->setValue(f, 0.2, kPad);
    f.target->input = "horizontal";
    runner->setValue(f, 0.3, kPad);
    // A full travel is worth 1500: up 0.1 gives 150 and down 0.4 gives -600. After the switch to
    // horizontal the stored 0.2 still serves as the start, so 0.3 gives another 150, with the sign
    // reversed on that axis.
    EXPECT_EQ(rec.take(), (Calls{"scroll 150 0 0", "scroll -600 0 0", "scroll 0 -150 0"}));
    // The exact position is stored, unlike with step actions, because no remainder has to wait for
    // the next move.
    EXPECT_EQ(runner->lastValue().at("S1"), 0.3);

    Control d = control(ControlKind::dial, std::nullopt, "S2");
    d.target = Target{Target::Kind::scroll, std::string("vertical"), std::nullopt};
    runner->step(d, 3, kPad);
    runner->step(d, -1, kPad);
    d.target->input = "horizontal";
    runner->step(d, 2, kPad);
    // A dial step is worth 40. The smallest 64-bit number is held to 100000 and comes out
    // positive, because the horizontal axis reverses the sign.
    runner->step(d, std::numeric_limits<std::int64_t>::min(), kPad);
    EXPECT_EQ(rec.take(), (Calls{"scroll 120 0 0", "scroll -40 0 0", "scroll 0 -80 0", "scroll 0 100000 0"}));
}

TEST_F(Runner, VolumeAndBrightnessTargetsSetTheValueDirectly)
{
    Control f = control(ControlKind::fader, std::nullopt, "V1");
    f.target = Target{Target::Kind::systemVolume, std::nullopt, std::nullopt};
    // Muted on purpose: a preset would lift the mute, and the expected list shows that a fader
    // does not.
    audio.isMuted = true;
    runner->setValue(f, 0.3, kPad);
    runner->setValue(f, 1.4, kPad);
    f.target->kind = Target::Kind::brightness;
    runner->setValue(f, 0.75, kPad);
    runner->setValue(f, -1, kPad);
    // With no backlight the runner sends nothing, unlike a volume preset, which still sets the
    // volume when there is no output.
    backlight.present = false;
    runner->setValue(f, 0.5, kPad);
    f.target->kind = Target::Kind::unknown;
    runner->setValue(f, 0.5, kPad);
    // No unmuting and no status report for a volume fader.
    EXPECT_EQ(rec.take(), (Calls{"volume 0.3", "volume 1", "brightness 0.75", "brightness 0"}));
    EXPECT_TRUE(runner->lastValue().empty());
}

TEST_F(Runner, MacroStepsRunAfterThePreviousStepsDelay)
{
    // Delays absent, 100 and -5: steps at 0, 30 and 130 ms.
    Action m = macro({{typing("1"), std::nullopt}, {typing("2"), 100}, {typing("3"), -5}, {typing("4"), 0}});
    runner->run(m, std::nullopt, kPad, true);
    EXPECT_EQ(rec.take(), Calls{"text 1"});
    // Stopping one millisecond short and then adding it pins the step to 30 ms exactly; the same
    // is done with 99 and 1 for the delay of 100.
    time.advance(29ms);
    EXPECT_EQ(rec.take(), Calls{});
    time.advance(1ms);
    EXPECT_EQ(rec.take(), Calls{"text 2"});
    time.advance(99ms);
    EXPECT_EQ(rec.take(), Calls{});
    time.advance(1ms);
    // Step 3's negative delay is none: step 4 follows in the same turn.
    EXPECT_EQ(rec.take(), (Calls{"text 3", "text 4"}));
    // The last step's own delay has nothing to wait for, so no timer may be left behind.
    EXPECT_EQ(time.pending(), 0u);

    // Held shortcuts are tapped; a nested macro starts its own chain alongside.
    Action nested = macro({{holdKeys(5, {PadModifier::command}), 10},
                           {macro({{typing("a"), 50}, {typing("b"), std::nullopt}}), 10},
                           {typing("c"), std::nullopt}});
    // The outer chain does not wait for the nested one. Its steps run at 0, 10 and 20 ms; the
    // inner macro starts at 10 and types "b" 50 ms later, at 60, which is after "c".
    runner->run(nested, std::nullopt, kPad, true);
    // A hold in a macro is pressed and let go at once, because no release from a control would
    // ever end it.
    EXPECT_EQ(rec.take(), (Calls{"mod 55 down 100000", "key 5 down 100000", "key 5 up 100000", "mod 55 up 0"}));
    time.advance(10ms);
    EXPECT_EQ(rec.take(), Calls{"text a"});
    time.advance(10ms);
    EXPECT_EQ(rec.take(), Calls{"text c"});
    time.advance(40ms);
    EXPECT_EQ(rec.take(), Calls{"text b"});
    EXPECT_TRUE(injectorHoldsNothing());

    // An empty macro, or one without steps, does nothing.
    runner->run(macro({}), std::nullopt, kPad, true);
    runner->run(act(ActionKind::macro), std::nullopt, kPad, true);
    EXPECT_EQ(rec.take(), Calls{});
    EXPECT_EQ(time.pending(), 0u);
}

TEST_F(Runner, MacroStepsOfARunnerThatIsGoneAreDropped)
{
    runner->runMacro({{typing("1"), 10}, {typing("2"), 10}}, kPad);
    EXPECT_EQ(rec.take(), Calls{"text 1"});
    // This destroys the runner through the smart pointer and is not the fixture's reset(). A timer
    // for the second step is still waiting, and when it fires it must not touch the runner that is
    // gone.
    runner.reset();
    time.advance(1s);
    EXPECT_EQ(rec.take(), Calls{});

    // A huge delay is waited for, not wrapped around.
    reset();
    runner->runMacro({{typing("1"), std::numeric_limits<std::int64_t>::max()}, {typing("2"), std::nullopt}}, kPad);
    time.advance(24h);
    EXPECT_EQ(rec.take(), Calls{"text 1"});
    // The second step is still scheduled after a day; a delay that overflowed into the past would
    // have run it already.
    EXPECT_EQ(time.pending(), 1u);
}

TEST_F(Runner, HeldShortcutStaysDownUntilReleaseOrReleaseAll)
{
    Control c = control(ControlKind::button, holdKeys(0, {PadModifier::command}));
    runner->press(c, kPad);
    // A hold has no time limit, so even ten seconds change nothing.
    time.advance(10s);
    EXPECT_EQ(downOnDesktop(), (std::set<std::string>{"key 0", "mod 55"}));
    runner->release(c, kPad);
    EXPECT_TRUE(downOnDesktop().empty());

    // The pad's release-all (or its end) lets go without a control release.
    runner->press(c, kPad);
    // Goes to the injector directly, so the runner is not told that its keys are up, and the late
    // release below arrives with nothing left to let go.
    injector.releaseAll(kPad);
    EXPECT_TRUE(downOnDesktop().empty());
    EXPECT_TRUE(injectorHoldsNothing());
    runner->release(c, kPad); // late release: only further key-ups
    EXPECT_TRUE(downOnDesktop().empty());

    // Another pad's hold of the same modifier survives this pad's release.
    runner->press(c, kPad);
    runner->press(c, kOtherPad);
    runner->release(c, kPad);
    // Key 0 is up although the other pad still holds it, while command stays down: modifiers are
    // kept until the last pad lets go, ordinary keys are not.
    EXPECT_EQ(downOnDesktop(), (std::set<std::string>{"mod 55"}));
    runner->release(c, kOtherPad);
    EXPECT_TRUE(downOnDesktop().empty());
}

TEST_F(Runner, ReleaseLetsGoOfWhatThePressHeldEvenWhenItIsNotTheAction)
{
    // A toggle turned off holds its offAction's keys: the release lets go of those.
    Control t = control(ControlKind::toggle, typing("on"));
    t.offAction = holdKeys(3, {PadModifier::option});
    runner->press(t, kPad);
    runner->release(t, kPad);
    // The second press switches the toggle off and so holds key 3, although the control's main
    // action is plain text. A release that looked at the action alone would leave the key down.
    runner->press(t, kPad);
    EXPECT_EQ(downOnDesktop(), (std::set<std::string>{"key 3", "mod 58"}));
    runner->release(t, kPad);
    EXPECT_TRUE(downOnDesktop().empty());
    EXPECT_TRUE(injectorHoldsNothing());

    // The configuration changed between press and release: the keys pressed are let go.
    Control b = control(ControlKind::button, holdKeys(4, {PadModifier::control}), "B1");
    runner->press(b, kPad);
    // The release now receives a control that names key 6, while key 4 with control is what is
    // down. The runner has to go by what it pressed, not by the control it is given.
    b.action = holdKeys(6);
    runner->release(b, kPad);
    EXPECT_TRUE(downOnDesktop().empty());
    EXPECT_TRUE(injectorHoldsNothing());
}

TEST_F(Runner, RepeatedHeldKeysAreLetGoWhenTheControlIsReleased)
{
    Control d = control(ControlKind::dial, std::nullopt, "D1");
    d.decrease = holdKeys(123, {PadModifier::shift});
    d.increase = holdKeys(124);
    runner->step(d, 2, kPad);
    runner->step(d, -1, kPad);
    // Two dial steps press the key twice without an up in between. The release below answers both
    // with one up, and lets go of the later key and its modifier first.
    EXPECT_EQ(rec.take(), (Calls{"key 124 down 0", "key 124 down 0", "mod 56 down 20000", "key 123 down 20000"}));
    runner->release(d, kPad);
    EXPECT_EQ(rec.take(), (Calls{"key 123 up 20000", "mod 56 up 0", "key 124 up 0"}));

    Control f = control(ControlKind::fader, std::nullopt, "F1");
    f.increase = holdKeys(125);
    // The first position is just stored, so it takes the second move, two steps up, to press the
    // key.
    runner->setValue(f, 0, kPad);
    runner->setValue(f, 0.1, kPad);
    EXPECT_EQ(downOnDesktop(), std::set<std::string>{"key 125"});
    runner->release(f, kPad);
    EXPECT_TRUE(downOnDesktop().empty());
    EXPECT_TRUE(injectorHoldsNothing());
}

// However presses, releases, steps and moves of several pads interleave, once every control is
// released nothing is left down.
TEST_F(Runner, NoSequenceOfPressesAndReleasesLeavesAKeyHeld)
{
    std::vector<Control> controls;
    Control hold = control(ControlKind::button, holdKeys(0, {PadModifier::command}), "H");
    Control holdOther = control(ControlKind::button, holdKeys(1, kShiftCommand), "H2");
    Control toggle = control(ControlKind::toggle, holdKeys(2, {PadModifier::option}), "T");
    toggle.offAction = holdKeys(3, {PadModifier::control});
    // The dial has an action as well as its step actions, so a press and a turn can hold different
    // keys of one control at the same time.
    Control dial = control(ControlKind::dial, holdKeys(4), "D");
    dial.decrease = holdKeys(5, {PadModifier::shift});
    dial.increase = holdKeys(6);
    Control fader = control(ControlKind::fader, std::nullopt, "F");
    fader.decrease = holdKeys(7);
    fader.increase = holdKeys(8, {PadModifier::control});
    Control changing = control(ControlKind::button, holdKeys(9), "X");
    controls = {hold, holdOther, toggle, dial, fader, changing};

    // A fixed seed makes the random calls repeat from run to run, so a failing round can be looked
    // at again.
    std::mt19937 random(20240611);
    // The runner is kept between rounds, so toggle states and the fader's stored position carry
    // over and the rounds begin from varying states.
    for (int round = 0; round < 200; ++round) {
        std::vector<std::pair<SessionId, std::size_t>> pressed;
        for (int i = 0; i < 12; ++i) {
            SessionId s = random() % 2 ? kPad : kOtherPad;
            std::size_t which = random() % controls.size();
            Control& c = controls[which];
            switch (random() % 5) {
            case 0:
            case 1:
                runner->press(c, s);
                pressed.emplace_back(s, which);
                break;
            // The entry stays in pressed, so the control is released once more at the end of the
            // round. A second release must therefore be harmless.
            case 2: runner->release(c, s); break;
            case 3:
                // The cast comes before the subtraction because the generator's numbers are
                // unsigned: 0 - 3 would wrap to a huge number. The result lies between -3 and 3.
                runner->step(c, static_cast<std::int64_t>(random() % 7) - 3, s);
                // Steps and moves can hold keys too, so these controls need a release just like
                // pressed ones.
                pressed.emplace_back(s, which);
                break;
            case 4:
                runner->setValue(c, (random() % 11) / 10.0, s);
                pressed.emplace_back(s, which);
                break;
            }
            // The configuration may change under a pressed control.
            if (random() % 4 == 0)
                controls[5].action = holdKeys(static_cast<std::uint16_t>(9 + random() % 3),
                                              {PadModifier::shift});
        }
        // The releases come in another order than the presses, so letting go must not depend on
        // the last pressed being the first released.
        std::shuffle(pressed.begin(), pressed.end(), random);
        // Uses the control as it is now, so the changing button may be released with another
        // action than the one it was pressed with.
        for (auto [s, which] : pressed)
            runner->release(controls[which], s);
        // ASSERT ends the test here, since keys left down in one round would make the following
        // rounds fail as well.
        ASSERT_TRUE(downOnDesktop().empty()) << "round " << round;
        ASSERT_TRUE(injectorHoldsNothing()) << "round " << round;
        sink.fake.events.clear(); // nothing is down: the next round starts afresh
        rec.take();
    }
}
