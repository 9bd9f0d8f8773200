#pragma once
// What a fader or knob is for, derived from its value target, and the rewrite of a control for a
// newly chosen function (target, status key and, for shortcuts, the step actions).

#include "model/PadConfig.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

enum class KnobFunction { volume, brightness, obs, shortcuts, scrollV, scrollH, midi, daw };

inline constexpr std::array<KnobFunction, 8> kKnobFunctions{
    KnobFunction::volume, KnobFunction::brightness, KnobFunction::obs,  KnobFunction::shortcuts,
    KnobFunction::scrollV, KnobFunction::scrollH,   KnobFunction::midi, KnobFunction::daw};

std::string knobFunctionLabel(KnobFunction function);
std::string knobFunctionRawValue(KnobFunction function);
// Exactly the eight case names; anything else gives none.
std::optional<KnobFunction> knobFunctionFromRawValue(std::string_view text);

// The function shown for a control, which its target decides.
KnobFunction knobFunctionOf(const std::optional<PadConfig::ValueTarget>& target);
KnobFunction currentKnobFunction(const PadConfig::Control& control);

// Rewrites the control for the function: the new target replaces the old one whole; the status
// key is set for volume and DAW, and a volume or DAW strip key is dropped for the others (a
// control that no longer drives the volume or a strip must not show its level on the pad);
// shortcuts fill both step actions with ⌘= / ⌘- when neither is set.
void applyKnobFunction(PadConfig::Control& control, KnobFunction function);

// The status key that goes with the control's target: the volume's, the strip's of a DAW fader;
// for any other target a volume or strip key left from a former function is dropped (the pad
// would show that level on a control that no longer drives it). Other keys stay.
void fitStatusKey(PadConfig::Control& control);

// A choice in the picker "機能": another function is applied; the function shown already keeps
// every setting it has (strip, input, MIDI numbers, step actions) and only gains what it lacks
// (the status key of the volume or the strip, an empty input name, channel 1 with controller 1
// or strip 1, ⌘= / ⌘- when both step actions are missing). A target this version does not know
// reads as the shortcuts and is replaced by them.
void chooseKnobFunction(PadConfig::Control& control, KnobFunction function);

} // namespace corvane
