#pragma once
// The changes the value target editor makes to a fader's or knob's target. Writes to the input
// or MIDI settings change an existing target only; with no target they are dropped.

#include "model/PadConfig.h"

#include <optional>
#include <string>

namespace corvane {

using OptionalTarget = std::optional<PadConfig::ValueTarget>;

// The kinds the editor's "行き先" picker lists (after "なし"); the other kinds have no row.
bool targetKindHasRow(PadConfig::ValueTarget::Kind kind);

// A new target of that kind (none for "なし"): the input taken over; MIDI settings kept for MIDI
// CC when there were any, else channel 1, controller 1; no MIDI for the other kinds. The kind
// the target already has keeps the target as it is, MIDI CC gaining channel 1, controller 1
// when it has no MIDI settings.
OptionalTarget targetForChoice(const OptionalTarget& current, std::optional<PadConfig::ValueTarget::Kind> choice);
OptionalTarget withInput(const OptionalTarget& current, const std::string& input);
OptionalTarget withMidi(const OptionalTarget& current, const PadConfig::MidiCC& midi);

// Mackie Control strips: 1…8 of the current bank, 9 the master fader.
inline constexpr int kFirstStrip = 1;
inline constexpr int kLastStrip = 9;
// The strip a target names (its MIDI channel, 1 without MIDI), held to 1…9 so that a number from
// a pad or a file never reaches a narrowing cast out of range.
int stripOf(const OptionalTarget& target);
// {channel n, controller 0}, n held to 1…9.
OptionalTarget withStrip(const OptionalTarget& current, int strip);
// "マスター" for 9, else "n 本目（バンクで 8 本ずつずれる）".
std::string stripLabel(int strip);
// The status key of a DAW strip: "mcu.fader.n".
std::string stripStatusKey(int strip);

// The MIDI settings the editor shows for a MIDI CC target: its own, or channel 1, controller 1.
PadConfig::MidiCC shownMidi(const OptionalTarget& target);

} // namespace corvane
