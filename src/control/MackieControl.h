#pragma once
#include "control/VirtualMidiPorts.h"
#include "model/StatusValue.h"
#include "platform/Clock.h"
#include "platform/MidiSystem.h"
#include "platform/UserDefaults.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Cuts received bytes into messages: a system-exclusive message runs to its F7 (or the end),
// C0...DF take two bytes, every other status byte three (cut at the end), data bytes without a
// status are skipped. No running status.
std::vector<MidiBytes> splitMIDIMessages(const std::uint8_t* bytes, std::size_t length);
inline std::vector<MidiBytes> splitMIDIMessages(const MidiBytes& bytes)
{
    return splitMIDIMessages(bytes.data(), bytes.size());
}

// The receiver as a Mackie Control unit for a DAW: a virtual source and destination pair that
// answers the connection handshake, sends button presses and fader moves, and keeps the DAW's
// button lights, fader positions and strip names as status entries "mcu.note.N" and
// "mcu.fader.N". Main thread only.
class MackieControl {
public:
    static constexpr std::string_view kClientName = "CorvaneReceiver MCU";
    static constexpr std::string_view kSourceIdKey = "mcuUniqueID.out";
    static constexpr std::string_view kDestinationIdKey = "mcuUniqueID.in";
    static constexpr std::array<std::uint8_t, 7> kSerial = {'C', 'R', 'V', 'N', 'E', '0', '1'};
    // Sent in every host connection query; the DAW's answer to them is not examined.
    static constexpr std::array<std::uint8_t, 4> kChallenge = {0x12, 0x34, 0x56, 0x78};
    static constexpr std::size_t kLcdSize = 112; // two rows of 56, seven per strip
    static constexpr std::chrono::milliseconds kTouchHold{400};

    MackieControl(MidiSystem& system, UserDefaults& defaults, Scheduler& scheduler,
                  std::string_view appIdentifier);
    ~MackieControl();
    MackieControl(const MackieControl&) = delete;
    MackieControl& operator=(const MackieControl&) = delete;


    // "Corvane MCU", or "Corvane MCU (試験)" in a build whose identifier ends with ".test".
    static std::string portNameFor(std::string_view appIdentifier);
    const std::string& portName() const { return portName_; }
    bool ready() const { return ports_.ready(); }

    // Creates the client, the source and the destination once. A failure is logged once and
    // retried on a timer until it succeeds.
    void start();
    // Sends the bytes as one packet from the source; dropped while the ports do not exist.
    void send(const MidiBytes& bytes);
    // Moves DAW fader `channel` (1...9, clamped) to `value` (0...1, clamped) from a pad, with the
    // fader touched until 0.4 s after the last move.
    void setFader(std::int64_t channel, double value);

    // What the DAW has shown: "mcu.note.N" {on} and "mcu.fader.N" {value, text}. Only grows.
    const StatusMap& status() const { return status_; }
    const std::array<std::uint8_t, kLcdSize>& lcd() const { return lcd_; }
    // The upper-row text of strip 1...8; none for other channels or an empty strip.
    std::optional<std::string> stripName(std::int64_t channel) const;

    // An activity line (without its time).
    std::function<void(const std::string&)> log;
    // A batch of DAW messages changed at least one status entry.
    std::function<void()> onChange;

private:
    void say(const std::string& line) const;
    void receivePackets(const MidiPacketList& packets);
    void processMessages(const std::vector<MidiBytes>& messages);
    bool handle(const MidiBytes& m);
    bool handleSysex(const MidiBytes& m);
    bool setStatus(const std::string& key, const StatusValue& value);
    void releaseTouch(int channel);

    Scheduler& scheduler_;
    std::string portName_;
    StatusMap status_;
    std::array<std::uint8_t, kLcdSize> lcd_;
    std::map<int, Scheduler::Token> touched_; // fader channel -> pending touch release
    VirtualMidiPorts ports_;                  // last: goes first, so nothing arrives afterwards
};

} // namespace corvane
