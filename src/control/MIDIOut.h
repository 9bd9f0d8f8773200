#pragma once
#include "control/VirtualMidiPorts.h"
#include "platform/Clock.h"
#include "platform/MidiSystem.h"
#include "platform/UserDefaults.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace corvane {

// MIDI numbers are clamped, never refused.
// Channel 1...16 as the low nibble of a status byte (0...15).
std::uint8_t midiChannelNibble(std::int64_t channel);
// Controller and note numbers, values and velocities: 0...127.
std::uint8_t midiDataByte(std::int64_t value);

// The receiver's plain MIDI output: one virtual source that DAWs and other MIDI programs see as
// an input device and can learn controls from. Main thread only.
class MIDIOut {
public:
    static constexpr std::string_view kClientName = "CorvaneReceiver";
    static constexpr std::string_view kUniqueIdKey = "midiUniqueID.out";

    MIDIOut(MidiSystem& system, UserDefaults& defaults, Scheduler& scheduler,
            std::string_view appIdentifier);
    MIDIOut(const MIDIOut&) = delete;
    MIDIOut& operator=(const MIDIOut&) = delete;


    // "Corvane", or "Corvane (試験)" in a build whose identifier ends with ".test".
    static std::string portNameFor(std::string_view appIdentifier);
    const std::string& portName() const { return portName_; }
    bool ready() const { return ports_.ready(); }

    // Creates the client and the virtual source once. A failure is logged once and retried on a
    // timer until it succeeds.
    void start();
    // Sends the bytes as one packet from the source; dropped while the source does not exist.
    void send(const MidiBytes& bytes);
    // One control change, channel 1...16, controller and value 0...127 (clamped).
    void sendCC(std::int64_t channel, std::int64_t controller, std::int64_t value);
    // Note on and note off (velocity 0), clamped like sendCC.
    void sendNoteOn(std::int64_t channel, std::int64_t note, std::int64_t velocity);
    void sendNoteOff(std::int64_t channel, std::int64_t note);

    // An activity line (without its time).
    std::function<void(const std::string&)> log;

private:
    std::string portName_;
    VirtualMidiPorts ports_;
};


} // namespace corvane
