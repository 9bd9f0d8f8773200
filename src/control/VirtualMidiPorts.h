#pragma once
#include "platform/Clock.h"
#include "platform/MidiSystem.h"
#include "platform/UserDefaults.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvane {

// The virtual ports of one MIDI client, made on demand: a source and, for a two-way device, a
// destination of the same name. The MIDI source and the Mackie Control surface send through it
// alike.
//
// Ports that cannot be made are tried again on a timer rather than on every send (a moving fader
// sends dozens of messages a second), and the failure is logged once per outage. What was made
// before a failure is kept, so a retry makes only what is missing.
class VirtualMidiPorts {
public:
    static constexpr std::chrono::milliseconds kRetryDelay{5000};
    using Log = std::function<void(const std::string&)>;

    struct Setup {
        std::string clientName;
        std::string portName;
        std::string sourceIdKey;                     // user default keeping the source's id
        std::optional<std::string> destinationIdKey; // set for a two-way device
        std::string createdLine;                     // activity lines
        std::string failedLine;
    };

    // `log` is the owner's closure, read whenever a line is due. `receive` gets what arrives at
    // the destination.
    VirtualMidiPorts(MidiSystem& system, UserDefaults& defaults, Scheduler& scheduler, Setup setup,
                     const Log& log, MidiClient::PacketHandler receive = {});
    ~VirtualMidiPorts();
    VirtualMidiPorts(const VirtualMidiPorts&) = delete;
    VirtualMidiPorts& operator=(const VirtualMidiPorts&) = delete;

    bool ready() const { return ready_; }
    // Makes what is missing; keeps the endpoints' ids across launches once all exist.
    void start();
    // One packet from the source. The first send may start the ports; after a failure only the
    // timer tries again, and the bytes are dropped until then.
    void send(const MidiBytes& bytes);

    // Keeps the unique id of a virtual endpoint the same from launch to launch, so that a DAW
    // that remembered the port finds it again: a stored id is given back to the endpoint; when
    // refused, up to five random ids are tried and the one accepted is stored; with nothing
    // stored, the endpoint's own id is stored. Silent on every failure.
    static void persistUniqueID(MidiEndpoint& endpoint, const std::string& key, UserDefaults& defaults);

private:
    void say(const std::string& line) const;

    MidiSystem& system_;
    UserDefaults& defaults_;
    Scheduler& scheduler_;
    Setup setup_;
    const Log& log_;
    MidiClient::PacketHandler receive_;
    std::unique_ptr<MidiClient> client_;
    std::unique_ptr<MidiSource> source_;
    std::unique_ptr<MidiDestination> destination_;
    bool ready_ = false;
    bool attempted_ = false;
    bool failureLogged_ = false;
    Scheduler::Token retry_ = 0;
};

} // namespace corvane
