/*
 * Derives a knob's or fader's function from its value target and rewrites the control when a
 * function is picked. A choice enters through chooseKnobFunction, which either fills gaps in the
 * current settings or hands over to applyKnobFunction for a new target. That one stores the target
 * first and then calls fitStatusKey, which reads the function back from it. Shortcuts are the case
 * without a target, so their settings live in the two step actions instead.
 */
#include "toolbox/KnobFunction.h"

#include "toolbox/TargetChange.h"

#include <algorithm>

namespace corvane {

namespace {

using Target = PadConfig::ValueTarget;

// Builds a shortcut action for one key pressed together with the command modifier.
PadConfig::Action shortcut(std::uint16_t keyCode)
{
    PadConfig::Action action;
    action.kind = PadConfig::ActionKind::shortcut;
    action.keys = PadConfig::KeyStroke{keyCode, {PadModifier::command}};
    return action;
}

} // namespace

std::string knobFunctionLabel(KnobFunction function)
{
    switch (function) {
    case KnobFunction::volume: return "PC の音量";
    case KnobFunction::brightness: return "画面の明るさ";
    case KnobFunction::obs: return "OBS の音源の音量";
    case KnobFunction::shortcuts: return "ショートカットで増減";
    case KnobFunction::scrollV: return "マウスのスクロール（上下）";
    case KnobFunction::scrollH: return "マウスのスクロール（左右）";
    case KnobFunction::midi: return "MIDI CC";
    case KnobFunction::daw: return "DAW のフェーダー（Mackie Control）";
    }
    return {};
}

std::string knobFunctionRawValue(KnobFunction function)
{
    switch (function) {
    case KnobFunction::volume: return "volume";
    case KnobFunction::brightness: return "brightness";
    case KnobFunction::obs: return "obs";
    case KnobFunction::shortcuts: return "shortcuts";
    case KnobFunction::scrollV: return "scrollV";
    case KnobFunction::scrollH: return "scrollH";
    case KnobFunction::midi: return "midi";
    case KnobFunction::daw: return "daw";
    }
    return {};
}

std::optional<KnobFunction> knobFunctionFromRawValue(std::string_view text)
{
    // Searches the list of functions, so a function left out of kKnobFunctions would have a raw
    // value that can't be read back.
    for (KnobFunction f : kKnobFunctions)
        if (knobFunctionRawValue(f) == text)
            return f;
    return std::nullopt;
}

KnobFunction knobFunctionOf(const std::optional<PadConfig::ValueTarget>& target)
{
    // The lack of a target is itself a setting: applyKnobFunction leaves the target empty for
    // shortcuts.
    if (!target)
        return KnobFunction::shortcuts;
    switch (target->kind) {
    case Target::Kind::systemVolume: return KnobFunction::volume;
    case Target::Kind::obsInputVolume: return KnobFunction::obs;
    case Target::Kind::brightness: return KnobFunction::brightness;
    case Target::Kind::mcuFader: return KnobFunction::daw;
    case Target::Kind::scroll:
        // Only the exact input "horizontal" means sideways; an absent or different input scrolls
        // vertically.
        return target->input == std::optional<std::string>("horizontal") ? KnobFunction::scrollH
                                                                          : KnobFunction::scrollV;
    case Target::Kind::midiCC: return KnobFunction::midi;
    case Target::Kind::unknown: return KnobFunction::shortcuts;
    }
    return KnobFunction::shortcuts;
}

KnobFunction currentKnobFunction(const PadConfig::Control& control)
{
    return knobFunctionOf(control.target);
}

void chooseKnobFunction(PadConfig::Control& control, KnobFunction function)
{
    // An unknown target reads as shortcuts, so comparing functions alone would leave it in place
    // when the user picks shortcuts.
    const bool unknownTarget = control.target && control.target->kind == Target::Kind::unknown;
    if (currentKnobFunction(control) != function || unknownTarget) {
        applyKnobFunction(control, function);
        return;
    }
    // From here on the function is unchanged. Every function but shortcuts can only have come from
    // an existing target, which is why the OBS, MIDI and DAW cases may dereference it without a
    // test.
    std::optional<Target>& target = control.target;
    switch (function) {
    case KnobFunction::volume:
        // Fills a missing key only; a different key already stored stays, whereas fitStatusKey
        // would overwrite it.
        if (!control.statusKey)
            control.statusKey = "system.volume";
        break;
    case KnobFunction::obs:
        if (!target->input)
            target->input = "";
        break;
    case KnobFunction::midi:
        if (!target->midi)
            target->midi = PadConfig::MidiCC{1, 1, std::nullopt, std::nullopt, std::nullopt};
        break;
    case KnobFunction::daw:
        // The MIDI data must exist before the status key below is made, since that reads the
        // channel from it.
        if (!target->midi)
            target->midi = PadConfig::MidiCC{1, 0, std::nullopt, std::nullopt, std::nullopt};
        // The channel serves as the strip number, held within 1 to 9: channel 3 gives
        // "mcu.fader.3" and channel 12 gives "mcu.fader.9". The stored channel isn't changed.
        if (!control.statusKey)
            control.statusKey = "mcu.fader." + std::to_string(std::clamp<std::int64_t>(target->midi->channel, 1, 9));
        break;
    case KnobFunction::shortcuts:
        // Tests that both are missing, so a step action set on one side only is left as it is,
        // with the other side still empty.
        if (!control.increase && !control.decrease) {
            control.increase = shortcut(24);
            control.decrease = shortcut(27);
        }
        break;
    case KnobFunction::brightness:
    case KnobFunction::scrollV:
    case KnobFunction::scrollH:
        break;
    }
}

void fitStatusKey(PadConfig::Control& control)
{
    // Goes by the target, not by a function passed in, so the target has to be up to date before
    // the call.
    switch (currentKnobFunction(control)) {
    case KnobFunction::volume: control.statusKey = "system.volume"; break;
    case KnobFunction::daw: control.statusKey = stripStatusKey(stripOf(control.target)); break;
    default:
        // Searching backwards from position 0 is a prefix test, so it matches the key of any
        // strip. Only these two sorts of key are dropped.
        if (control.statusKey &&
            (*control.statusKey == "system.volume" || control.statusKey->rfind("mcu.fader.", 0) == 0))
            control.statusKey.reset();
        break;
    }
}

void applyKnobFunction(PadConfig::Control& control, KnobFunction function)
{
    auto target = [](Target::Kind kind) {
        Target t;
        t.kind = kind;
        return t;
    };
    // Stays empty for shortcuts, which clears the old target when it is stored below.
    std::optional<Target> next;
    switch (function) {
    case KnobFunction::volume: next = target(Target::Kind::systemVolume); break;
    case KnobFunction::brightness: next = target(Target::Kind::brightness); break;
    case KnobFunction::obs:
        next = target(Target::Kind::obsInputVolume);
        // Set to empty rather than left absent, the same state chooseKnobFunction fills in for a
        // missing input.
        next->input = "";
        break;
    case KnobFunction::shortcuts: break;
    case KnobFunction::scrollV: next = target(Target::Kind::scroll); break;
    case KnobFunction::scrollH:
        next = target(Target::Kind::scroll);
        next->input = "horizontal";
        break;
    case KnobFunction::midi:
        next = target(Target::Kind::midiCC);
        next->midi = PadConfig::MidiCC{1, 1, std::nullopt, std::nullopt, std::nullopt};
        break;
    case KnobFunction::daw:
        next = target(Target::Kind::mcuFader);
        next->midi = PadConfig::MidiCC{1, 0, std::nullopt, std::nullopt, std::nullopt};
        break;
    }
    // Must come before fitStatusKey, which would otherwise choose the key for the old function.
    control.target = std::move(next);
    fitStatusKey(control);

    // Step actions aren't cleared when another function is applied, so going back to shortcuts
    // finds the earlier ones and keeps them.
    if (function == KnobFunction::shortcuts && !control.increase && !control.decrease) {
        control.increase = shortcut(24); // ⌘=
        control.decrease = shortcut(27); // ⌘-
    }
}

} // namespace corvane
