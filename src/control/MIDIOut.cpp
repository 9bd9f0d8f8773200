/*
 * Turns control changes and notes given as plain numbers into three-byte MIDI messages and passes
 * them to one virtual source. The message builders clamp their numbers through the two free
 * functions and all end in send(), which hands the bytes to ports_. start() has to come first,
 * because bytes sent before the source exists are dropped.
 */
#include "control/MIDIOut.h"

#include "platform/AppInfo.h"

#include <QtGlobal>

#include <algorithm>

namespace corvane {

std::uint8_t midiChannelNibble(std::int64_t channel)
{
    // Clamping comes before the narrowing cast, so 300 becomes channel 16 and nibble 15 instead of
    // wrapping round; 0 and negative numbers give nibble 0.
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(channel, 1, 16) - 1);
}

std::uint8_t midiDataByte(std::int64_t value)
{
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(value, 0, 127));
}

MIDIOut::MIDIOut(MidiSystem& system, UserDefaults& defaults, Scheduler& scheduler,
                 std::string_view appIdentifier)
    : portName_(portNameFor(appIdentifier)),
      ports_(system, defaults, scheduler,
             {std::string(kClientName), portName_, std::string(kUniqueIdKey), std::nullopt,
              "MIDI 機器「" + portName_ + "」を作りました", "MIDI 機器「" + portName_ + "」を作れませんでした"},
             log)
{
}

std::string MIDIOut::portNameFor(std::string_view appIdentifier)
{
    return isTestIdentifier(appIdentifier) ? "Corvane (試験)" : "Corvane";
}

void MIDIOut::start()
{
    ports_.start();
}

void MIDIOut::send(const MidiBytes& bytes)
{
    ports_.send(bytes);
}

void MIDIOut::sendCC(std::int64_t channel, std::int64_t controller, std::int64_t value)
{
    // Channel 3 gives 0xB0 + 2 = 0xB2. The nibble stays within 15, so the sum cannot spill into
    // another message type.
    send({static_cast<std::uint8_t>(0xB0 + midiChannelNibble(channel)), midiDataByte(controller),
          midiDataByte(value)});
}

void MIDIOut::sendNoteOn(std::int64_t channel, std::int64_t note, std::int64_t velocity)
{
    send({static_cast<std::uint8_t>(0x90 + midiChannelNibble(channel)), midiDataByte(note),
          midiDataByte(velocity)});
}

void MIDIOut::sendNoteOff(std::int64_t channel, std::int64_t note)
{
    send({static_cast<std::uint8_t>(0x80 + midiChannelNibble(channel)), midiDataByte(note), 0x00});
}

} // namespace corvane
