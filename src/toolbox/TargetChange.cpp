/*
 * Computes the next value target from the current one and an edit, working on copies so that the
 * caller's target stays as it was. A strip is stored as the MIDI channel by withStrip and read
 * back by stripOf, and both clamp it to 1 to 9.
 */
#include "toolbox/TargetChange.h"

#include <algorithm>

namespace corvane {

using Kind = PadConfig::ValueTarget::Kind;

bool targetKindHasRow(Kind kind)
{
    return kind == Kind::systemVolume || kind == Kind::obsInputVolume || kind == Kind::midiCC;
}

OptionalTarget targetForChoice(const OptionalTarget& current, std::optional<Kind> choice)
{
    if (!choice)
        return std::nullopt;
    if (current && current->kind == *choice) {
        // The kind already there: kept as it is, with only what it lacks filled in.
        OptionalTarget kept = current;
        // MIDI settings already present survive picking the same kind again; without this check
        // they would fall back to channel 1, controller 1.
        if (*choice == Kind::midiCC && !kept->midi)
            kept->midi = PadConfig::MidiCC{1, 1, std::nullopt, std::nullopt, std::nullopt};
        return kept;
    }
    PadConfig::ValueTarget next;
    next.kind = *choice;
    // Going from an OBS input to MIDI CC and back keeps the input name, whereas MIDI settings are
    // lost as soon as another kind is chosen.
    if (current)
        next.input = current->input;
    if (*choice == Kind::midiCC)
        next.midi = current && current->midi ? current->midi
                                              : PadConfig::MidiCC{1, 1, std::nullopt, std::nullopt, std::nullopt};
    return next;
}

OptionalTarget withInput(const OptionalTarget& current, const std::string& input)
{
    if (!current)
        return current;
    OptionalTarget next = current;
    next->input = input;
    return next;
}

OptionalTarget withMidi(const OptionalTarget& current, const PadConfig::MidiCC& midi)
{
    if (!current)
        return current;
    OptionalTarget next = current;
    next->midi = midi;
    return next;
}

int stripOf(const OptionalTarget& target)
{
    if (!target || !target->midi)
        return kFirstStrip;
    // The clamp works on 64 bits before the cast: channel 4294967297 gives 9, where casting first
    // would give 1.
    return static_cast<int>(std::clamp<std::int64_t>(target->midi->channel, kFirstStrip, kLastStrip));
}

OptionalTarget withStrip(const OptionalTarget& current, int strip)
{
    if (!current)
        return current;
    OptionalTarget next = current;
    // The MIDI settings are replaced as a whole, so an earlier value or flag goes too. Strip 12 is
    // stored as channel 9.
    next->midi = PadConfig::MidiCC{std::clamp(strip, kFirstStrip, kLastStrip), 0, std::nullopt, std::nullopt,
                                   std::nullopt};
    return next;
}

std::string stripLabel(int strip)
{
    if (strip == kLastStrip)
        return "マスター";
    return std::to_string(strip) + " 本目（バンクで 8 本ずつずれる）";
}

std::string stripStatusKey(int strip)
{
    return "mcu.fader." + std::to_string(strip);
}

PadConfig::MidiCC shownMidi(const OptionalTarget& target)
{
    if (target && target->midi)
        return *target->midi;
    return PadConfig::MidiCC{1, 1, std::nullopt, std::nullopt, std::nullopt};
}

} // namespace corvane
