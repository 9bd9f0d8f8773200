#pragma once
// Virtual MIDI ports of this process: a named client with virtual sources (this program sends,
// other MIDI programs such as DAWs listen) and virtual destinations (other programs send to us).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

using MidiBytes = std::vector<std::uint8_t>;
// Packets received together, in arrival order; each packet holds one or more MIDI messages.
using MidiPacketList = std::vector<MidiBytes>;

class MidiEndpoint {
public:
    virtual ~MidiEndpoint() = default;
    // The endpoint's identity as a 32-bit id, when the system gives one.
    virtual std::optional<std::int32_t> uniqueId() const = 0;
    // Asks the system to use `id`; false when it refuses (taken, or ids cannot be chosen).
    virtual bool setUniqueId(std::int32_t id) = 0;
};

class MidiSource : public MidiEndpoint {
public:
    // Sends the bytes as one packet, timestamped now, to every program listening to the source.
    // Nothing checks that they form valid MIDI.
    virtual void send(const MidiBytes& bytes) = 0;
};

class MidiDestination : public MidiEndpoint {};

class MidiClient {
public:
    // Called on the main thread with what arrived since the last call.
    using PacketHandler = std::function<void(const MidiPacketList&)>;

    virtual ~MidiClient() = default;
    // Null when the port cannot be made.
    virtual std::unique_ptr<MidiSource> createSource(const std::string& name) = 0;
    // The handler is dropped with the destination: nothing is delivered once it is destroyed.
    virtual std::unique_ptr<MidiDestination> createDestination(const std::string& name,
                                                               PacketHandler handler) = 0;
};

class MidiSystem {
public:
    virtual ~MidiSystem() = default;
    // Null when no MIDI system can be reached.
    virtual std::unique_ptr<MidiClient> createClient(const std::string& name) = 0;
};


} // namespace corvane
