/*
 * Turns a control's press, release, value and step into calls on the injector, the system
 * operations, OBS, MIDI and the Mackie Control surface. A press or a repeated step first records
 * in held_ what it will keep down, then goes through run(), which picks the receiver by action
 * kind. The release methods take that record out and undo it. held_ is keyed by session and
 * control, so two pads that hold the same control let go separately, while toggles, positions and
 * dial values are kept per control id. Macros come back into run() one step at a time through the
 * scheduler.
 */
#include "control/ActionRunner.h"

#include "control/EventInjector.h"
#include "control/MIDIOut.h"
#include "control/MackieControl.h"
#include "control/OBSClient.h"
#include "control/SystemControl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace corvane {

namespace {

using Action = PadConfig::Action;
using ActionKind = PadConfig::ActionKind;
using ControlKind = PadConfig::ControlKind;
using TargetKind = PadConfig::ValueTarget::Kind;

// Macro delays beyond what a timer can wait (about 24.8 days) are cut to it.
constexpr std::int64_t kMaxStepDelayMs = 2'147'483'647;

bool isTrue(const std::optional<bool>& flag)
{
    // Testing the optional itself would take a stored false for true, because it only asks whether
    // a value is present.
    return flag.value_or(false);
}

// A volume preset: a system action that carries a percent. Its press remembers the volume before
// it also when a mouse operation takes precedence when it runs, so a long press always restores.
bool isVolumePreset(const Action& a)
{
    // Asks whether a percent is present, not whether it is above zero: a preset of 0 % is a preset
    // too.
    return a.kind == ActionKind::system && a.percent;
}

// Whether running the action with `hold` leaves something down until the control is released.
bool holdsSomething(const Action& a, bool hold)
{
    if (a.kind == ActionKind::hold)
        return a.keys.has_value();
    // Notes and Mackie Control buttons stay down only when `hold` is true. With false, the one
    // case that returns true is a hold action with keys, and repeat() relies on that when it
    // dereferences `keys`.
    if (a.kind == ActionKind::midiCC && hold && a.midi)
        return isTrue(a.midi->mcu) || isTrue(a.midi->note);
    return false;
}

// Positions from outside: clamped to 0...1; anything that is not a number counts as 0.
double unitValue(double v)
{
    // Negated on purpose: every comparison with NaN is false, so `v <= 0` would let NaN through.
    if (!(v > 0))
        return 0;
    return v > 1 ? 1 : v;
}

template <typename T>
void addOnce(std::vector<T>& list, const T& item)
{
    // A second press without a release in between leaves a single entry, so the release lets go
    // once.
    if (std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(item);
}

// A scroll target moves the page along its axis; horizontal scrolling runs the other way round.
void scrollAlong(EventInjector& injector, const PadConfig::ValueTarget& t, double pixels)
{
    // A target without an input compares unequal to the string and scrolls vertically.
    if (t.input == "horizontal")
        injector.scroll(-pixels, 0);
    else
        injector.scroll(0, pixels);
}

} // namespace

// Only references are kept, so all seven objects must outlive the runner.
ActionRunner::ActionRunner(EventInjector& injector, OBSClient& obs, SystemControl& system, MIDIOut& midi,
                           MackieControl& mackie, const Clock& clock, Scheduler& scheduler)
    : injector_(injector), obs_(obs), system_(system), midi_(midi), mackie_(mackie), clock_(clock),
      scheduler_(scheduler)
{
}

// Macro steps still waiting in the scheduler are not cancelled here; alive_ goes away with the
// members, and the steps find that out when they fire.
ActionRunner::~ActionRunner() = default;

void ActionRunner::say(const std::string& line) const
{
    if (log)
        log(line);
}

void ActionRunner::press(const PadConfig::Control& c, SessionId session)
{
    // Copied first: the owner's closures may replace the configuration that `c` lives in.
    const std::string id = c.id;
    Boxed<Action> action;
    switch (c.kind) {
    case ControlKind::toggle: {
        // A control not pressed before gets a new entry that is false. Its first press therefore
        // turns it on and runs `action`; the second turns it off and runs `offAction`, or `action`
        // again if there is none.
        bool wasOn = toggles_[id];
        toggles_[id] = !wasOn;
        action = wasOn && c.offAction ? c.offAction : c.action;
        // Comes after the flip, so the status shows the new state, and it is sent even if the
        // toggle has no action to run.
        if (onStatus)
            onStatus();
        break;
    }
    case ControlKind::button:
    case ControlKind::fader:
    case ControlKind::knob:
    case ControlKind::dial:
        action = c.action;
        // The volume has to be read here, before run() changes it. If it cannot be read, no entry
        // is made and a long press has nothing to restore.
        if (action && isVolumePreset(*action))
            if (auto before = system_.readSystemVolume())
                preVolPress_[id] = PreVolPress{clock_.now(), *before};
        break;
    case ControlKind::folder:
    case ControlKind::unknown:
        return;
    }
    if (!action)
        return;
    // Asked with the same `hold` value that run() gets below, so the record matches what really
    // goes down.
    if (holdsSomething(*action, true))
        addOnce(held_[{session, id}].pressed, *action);
    run(*action, id, session, true);
}

void ActionRunner::release(const PadConfig::Control& c, SessionId session)
{
    const std::string id = c.id;
    Held held;
    // The record leaves the map before anything is let go, so a second release finds none and
    // falls back on the control's own action.
    if (auto node = held_.extract({session, id}))
        held = std::move(node.mapped());

    // Keys that repeated decrease/increase actions left down go first, the latest first.
    for (auto it = held.repeated.rbegin(); it != held.repeated.rend(); ++it)
        releaseKeys(*it, session);

    // The action to release is the one the press ran (a toggle's offAction, or the action as it
    // was before the configuration changed); without a recorded press, the control's action.
    Boxed<Action> a = c.action;
    if (!held.pressed.empty()) {
        a = held.pressed.back();
        // The last entry goes through the checks below; the earlier ones are released here, latest
        // first. With three entries the body sees index 1, then 0; with one it does not run.
        for (std::size_t i = held.pressed.size() - 1; i-- > 0;)
            releaseHeld(held.pressed[i], session);
    }

    // A note or Mackie Control button is finished once its off message is sent. A plain control
    // change has nothing to take back and passes on.
    if (a && a->kind == ActionKind::midiCC && a->midi && (isTrue(a->midi->mcu) || isTrue(a->midi->note))) {
        releaseHeld(*a, session);
        return;
    }

    // Taken out whatever the length of the press, so each entry serves one release. Entries are
    // per control, not per session.
    if (auto node = preVolPress_.extract(id)) {
        const PreVolPress& pre = node.mapped();
        // Exactly 800 ms already counts as long. After a shorter press the preset's volume stays
        // as it was set.
        if (clock_.now() - pre.at >= kRememberPress) {
            system_.setSystemVolume(pre.before);
            // In single precision, as the volume is kept: 0.015 is remembered as 2 %.
            float scaled = pre.before * 100.0f;
            // Converting a float that is not finite or does not fit the integer is undefined,
            // hence the check and the clamp before the cast.
            std::int64_t percent = std::isfinite(scaled)
                                       ? static_cast<std::int64_t>(std::round(std::clamp(scaled, -1e9f, 1e9f)))
                                       : 0;
            say("プリVol「" + c.title + "」を " + std::to_string(percent) + "% に覚え直しました");
            // Nothing may read `c` after this call, since the owner may replace the configuration;
            // the id handed over is the local copy.
            if (onRemember)
                onRemember(id, percent);
            return;
        }
    }

    // Without a recorded press the keys are sent up all the same. Shortcuts, text and the like
    // were complete at the press.
    if (a && a->kind == ActionKind::hold && a->keys)
        releaseKeys(*a->keys, session);
}

void ActionRunner::releaseSession(SessionId session)
{
    // Taken out first: letting go calls out, and nothing of this session may be released twice.
    std::vector<Held> taken;
    for (auto it = held_.begin(); it != held_.end();) {
        if (it->first.first == session) {
            taken.push_back(std::move(it->second));
            // erase() returns the next entry, so the iterator moves on by itself only in the other
            // branch.
            it = held_.erase(it);
        } else {
            ++it;
        }
    }
    // Controls are let go in the order of their ids, the map's order within one session.
    for (const Held& held : taken)
        letGo(held, session);
}

void ActionRunner::releaseRemoved(const std::string& controlId, SessionId session)
{
    // No volume preset to put back or remember: the control is gone.
    preVolPress_.erase(controlId);
    // Unlike release(), there is no control to fall back on: without a record nothing is sent.
    if (auto node = held_.extract({session, controlId}))
        letGo(node.mapped(), session);
}

// Keeps the order of release(), repeated keys before pressed actions and each latest first, but
// leaves volumes alone.
void ActionRunner::letGo(const Held& held, SessionId session)
{
    for (auto it = held.repeated.rbegin(); it != held.repeated.rend(); ++it)
        releaseKeys(*it, session);
    for (auto it = held.pressed.rbegin(); it != held.pressed.rend(); ++it)
        releaseHeld(*it, session);
}

void ActionRunner::releaseHeld(const Action& a, SessionId session)
{
    if (a.kind == ActionKind::hold && a.keys)
        releaseKeys(*a.keys, session);
    if (a.kind != ActionKind::midiCC || !a.midi)
        return;
    // `mcu` wins over `note`, as in runMidi(), so the off message goes where the on message went.
    // In MIDI a note-on with velocity 0 means note-off.
    if (isTrue(a.midi->mcu))
        mackie_.send({0x90, midiDataByte(a.midi->controller), 0x00});
    else if (isTrue(a.midi->note))
        midi_.sendNoteOff(a.midi->channel, a.midi->controller);
}

void ActionRunner::releaseKeys(const PadConfig::KeyStroke& keys, SessionId session)
{
    // The key goes up while its modifiers are still down, the mirror image of the hold case in
    // run().
    injector_.keyUp(keys.keyCode, session);
    for (auto m : keys.modifiers)
        injector_.keyUp(padModifier::keyCode(m), session);
}

void ActionRunner::setValue(const PadConfig::Control& c, double value, SessionId session)
{
    double v = unitValue(value);
    if (!c.target) {
        auto last = lastValue_.find(c.id);
        // The first value only sets the starting point, as there is no earlier position to measure
        // a move from.
        if (last == lastValue_.end()) {
            lastValue_[c.id] = v;
            return;
        }
        // Whole steps only; a smaller move accumulates until it makes one.
        auto q = static_cast<std::int64_t>(std::trunc((v - last->second) * kFaderSteps));
        const auto& action = q < 0 ? c.decrease : c.increase;
        // In both cases the remembered position stays where it was, so the distance goes on adding
        // up.
        if (q == 0 || !action)
            return;
        // Advances by the whole steps only. From 0.50 to 0.62 is 2.4 steps: q is 2, the position
        // becomes 0.60, and the remaining 0.02 counts towards the next move. Stored before
        // repeat(), which may call out to the owner.
        last->second += static_cast<double>(q) / kFaderSteps;
        repeat(c.id, *action, std::min<std::int64_t>(std::abs(q), kMaxRepeats), session);
        return;
    }

    const auto& t = *c.target;
    switch (t.kind) {
    case TargetKind::systemVolume:
        system_.setSystemVolume(static_cast<float>(v));
        break;
    case TargetKind::obsInputVolume:
        // Cubed: OBS's multiplier is linear in amplitude, the fader is closer to loudness.
        if (t.input)
            obs_.setInputVolume(*t.input, v * v * v);
        break;
    case TargetKind::brightness:
        system_.setDisplayBrightness(static_cast<float>(v));
        break;
    case TargetKind::mcuFader:
        // A target without MIDI data moves the fader of channel 1.
        mackie_.setFader(t.midi ? t.midi->channel : 1, v);
        break;
    case TargetKind::scroll: {
        auto previous = lastValue_.find(c.id);
        if (previous == lastValue_.end()) {
            lastValue_[c.id] = v;
            return;
        }
        // The whole move is used up at once: from 0.2 to 0.3 scrolls 150 pixels.
        double d = v - previous->second;
        previous->second = v;
        scrollAlong(injector_, t, kScrollPerTravel * d);
        break;
    }
    case TargetKind::midiCC:
        // Maps 0...1 to the MIDI range 0...127, with halves rounded up: 0.5 gives 63.5 and is sent
        // as 64.
        if (t.midi)
            midi_.sendCC(t.midi->channel, t.midi->controller, std::llround(v * 127));
        break;
    case TargetKind::unknown:
        break;
    }
}

void ActionRunner::step(const PadConfig::Control& c, std::int64_t steps, SessionId session)
{
    std::int64_t n = std::clamp(steps, -kMaxSteps, kMaxSteps);
    if (c.target && c.target->kind == TargetKind::scroll) {
        scrollAlong(injector_, *c.target, kScrollPerStep * static_cast<double>(n));
        return;
    }
    if (c.target && c.target->kind == TargetKind::midiCC && c.target->midi) {
        // The dial reports only turns, so a running value is kept per control, starting from the
        // middle at 64. Three steps up on an untouched dial send 67; at 0 and 127 it stops but is
        // still sent.
        auto it = midiValues_.find(c.id);
        std::int64_t r = std::clamp<std::int64_t>((it == midiValues_.end() ? 64 : it->second) + n, 0, 127);
        midiValues_[c.id] = r;
        midi_.sendCC(c.target->midi->channel, c.target->midi->controller, r);
        return;
    }
    if (n == 0)
        return;
    // Any other target kind is ignored for a dial, which then works through its decrease and
    // increase actions.
    const auto& action = n < 0 ? c.decrease : c.increase;
    if (!action)
        return;
    repeat(c.id, *action, std::min<std::int64_t>(std::abs(n), kMaxRepeats), session);
}

void ActionRunner::repeat(std::string controlId, Action action, std::int64_t times, SessionId session)
{
    // Keys a repeated action holds stay down until the control is released.
    if (holdsSomething(action, false))
        addOnce(held_[{session, controlId}].repeated, *action.keys);
    // `hold` is false, so each repetition of a note or Mackie Control button is a complete press
    // with its own release.
    for (std::int64_t i = 0; i < times; ++i)
        run(action, controlId, session, false);
}

void ActionRunner::run(const Action& a, const std::optional<std::string>& controlId, SessionId session, bool hold)
{
    switch (a.kind) {
    case ActionKind::shortcut:
        if (a.keys)
            injector_.tap(a.keys->keyCode, a.keys->modifiers);
        break;
    case ActionKind::hold:
        if (!a.keys)
            break;
        // Modifiers go down first so that the key arrives with them. They are sent as keys of
        // their own under this session, which makes the injector count them as held until
        // releaseKeys().
        for (auto m : a.keys->modifiers)
            injector_.keyDown(padModifier::keyCode(m), {}, session);
        injector_.keyDown(a.keys->keyCode, {}, session);
        break;
    case ActionKind::toggle: {
        // The prefix keeps this state apart from that of a toggle control with the same id in the
        // same map. Macro steps pass no control id and use the bare prefix.
        std::string key = std::string(kKeysTogglePrefix) + controlId.value_or("");
        bool wasOn = toggles_[key];
        toggles_[key] = !wasOn;
        const auto& keys = wasOn && a.keys2 ? a.keys2 : a.keys;
        if (keys)
            injector_.tap(keys->keyCode, keys->modifiers);
        break;
    }
    case ActionKind::openApp:
        if (!a.app)
            break;
        if (isTrue(a.quit))
            system_.quitApp(a.app->bundleId);
        else
            system_.openAppById(a.app->bundleId, a.app->name);
        break;
    case ActionKind::openURL:
        openURL(a.url);
        break;
    case ActionKind::text:
        // The text is typed whether or not a log is set; the condition only decides about the
        // report.
        if (auto dropped = injector_.type(a.text.value_or(""), session); dropped > 0 && log)
            log("文字が多すぎるので " + std::to_string(dropped) + " 文字を省きました");
        break;
    case ActionKind::macro:
        runMacro(a.steps.value_or(std::vector<PadConfig::MacroStep>{}), session);
        break;
    case ActionKind::system:
        runSystem(a);
        break;
    case ActionKind::obs:
        if (a.obs)
            obs_.run(a.obs->op, a.obs->target);
        break;
    case ActionKind::midiCC:
        if (a.midi)
            runMidi(*a.midi, hold);
        break;
    case ActionKind::unknown:
        break;
    }
}

void ActionRunner::runSystem(const Action& a)
{
    using MouseOp = PadConfig::MouseOp;
    using SystemKey = PadConfig::SystemKey;
    // Mouse operation, percent and system key are tried in this order, and only the first one
    // present is carried out.
    if (a.mouse) {
        switch (*a.mouse) {
        case MouseOp::leftClick: injector_.click(0, 1); break;
        case MouseOp::rightClick: injector_.click(1, 1); break;
        case MouseOp::doubleClick: injector_.click(0, 2); break;
        case MouseOp::middleClick: injector_.click(2, 1); break;
        // Positive amounts scroll up and to the left, negative ones down and to the right.
        case MouseOp::scrollUp: injector_.scroll(0, 60); break;
        case MouseOp::scrollDown: injector_.scroll(0, -60); break;
        case MouseOp::scrollLeft: injector_.scroll(60, 0); break;
        case MouseOp::scrollRight: injector_.scroll(-60, 0); break;
        case MouseOp::unknown: break;
        }
        return;
    }
    if (a.percent) {
        // Out-of-range percents are cut to the ends: 150 sets full volume.
        auto p = std::clamp<std::int64_t>(*a.percent, 0, 100);
        system_.setSystemVolume(static_cast<float>(p) / 100.0f);
        // A preset also lifts a mute, and does so after the volume is set, so that sound returns
        // at the new level.
        if (system_.readSystemMuted() == true)
            system_.setSystemMuted(false);
        if (onStatus)
            onStatus();
        return;
    }
    if (!a.system)
        return;
    int key = -1;
    switch (*a.system) {
    case SystemKey::volumeUp: key = systemKeyNumber::volumeUp; break;
    case SystemKey::volumeDown: key = systemKeyNumber::volumeDown; break;
    case SystemKey::mute: key = systemKeyNumber::mute; break;
    case SystemKey::playPause: key = systemKeyNumber::playPause; break;
    case SystemKey::next: key = systemKeyNumber::next; break;
    case SystemKey::previous: key = systemKeyNumber::previous; break;
    case SystemKey::brightnessUp: key = systemKeyNumber::brightnessUp; break;
    case SystemKey::brightnessDown: key = systemKeyNumber::brightnessDown; break;
    case SystemKey::unknown: return;
    }
    // The system operations get the key first; it is posted as an input event only if they report
    // that they did not handle it.
    if (!system_.systemKey(key))
        injector_.postSystemKey(key);
}

void ActionRunner::runMidi(const PadConfig::MidiCC& m, bool hold)
{
    if (isTrue(m.mcu)) {
        // A Mackie Control button: channel, value and note do not apply.
        std::uint8_t n = midiDataByte(m.controller);
        mackie_.send({0x90, n, 0x7F});
        // With `hold` the off message is left to releaseHeld().
        if (!hold)
            mackie_.send({0x90, n, 0x00});
    } else if (isTrue(m.note)) {
        midi_.sendNoteOn(m.channel, m.controller, m.value.value_or(100));
        if (!hold)
            midi_.sendNoteOff(m.channel, m.controller);
    } else {
        // A control change has no matching off message, so `hold` plays no part.
        midi_.sendCC(m.channel, m.controller, m.value.value_or(127));
    }
}

void ActionRunner::runMacro(const std::vector<PadConfig::MacroStep>& steps, SessionId session)
{
    if (steps.empty())
        return;
    // The copy is shared by all later steps, so replacing the configuration does not disturb a
    // macro that is under way.
    runMacroFrom(std::make_shared<const std::vector<PadConfig::MacroStep>>(steps), 0, session);
}

// `index` must be a valid step: runMacro() rules out an empty list, and the size check below
// guards each next one.
void ActionRunner::runMacroFrom(std::shared_ptr<const std::vector<PadConfig::MacroStep>> steps, std::size_t index,
                                SessionId session)
{
    const auto& step = (*steps)[index];
    // Nothing in a macro stays down: held shortcuts are tapped, notes and buttons let go at once.
    Action action = step.action;
    if (action.kind == ActionKind::hold)
        action.kind = ActionKind::shortcut;
    // A step that is itself a macro starts its own chain, and this one goes on without waiting for
    // it to end.
    run(action, std::nullopt, session, false);

    if (index + 1 >= steps->size())
        return;
    // No delay given means 30 ms, and a negative one counts as 0. A delay on the last step has no
    // effect, as the method has returned by then.
    std::int64_t delay = !step.delayMs ? kDefaultStepDelay.count() : std::clamp<std::int64_t>(*step.delayMs, 0, kMaxStepDelayMs);
    // Held weakly, because a shared copy in the callback would keep the token alive after the
    // runner is gone.
    std::weak_ptr<int> alive = alive_;
    scheduler_.schedule(std::chrono::milliseconds(delay), [this, alive, steps, index, session] {
        if (alive.lock())
            runMacroFrom(steps, index + 1, session);
    });
}

void ActionRunner::openURL(const std::optional<std::string>& text)
{
    // The result is a message only when the address was refused.
    if (auto refused = system_.openURL(text))
        say(*refused);
}

} // namespace corvane
