#pragma once
#include "platform/MidiSystem.h"

namespace corvane {

// Virtual MIDI ports through RtMidi: the ALSA sequencer where the kernel offers one, otherwise a
// running JACK server (never started by us). RtMidi makes one system client per port, so a
// client here is a name and the MIDI system its ports live on; under JACK, whose client names
// are unique, a second port of one client appears under the name JACK derives ("Name-01").
//
// Neither system lets a program choose a port's id, and their own ids change from run to run;
// what stays the same is the port's name on its system, so the unique id of an endpoint is
// derived from that name and cannot be set to anything else.
class RtMidiSystem final : public MidiSystem {
public:
    enum class Api { alsa, jack };

    std::unique_ptr<MidiClient> createClient(const std::string& name) override;

    static bool alsaSequencerPresent();
    static bool jackServerRunning(const std::string& clientName);
    // Whether a JACK server's socket (or PipeWire's, which serves JACK clients too) is there: a
    // few system calls, where asking libjack itself takes milliseconds and a thread.
    static bool jackSocketPresent(const std::string& shmFolder = "/dev/shm");
    // The stable id of a port: 1 to 2,147,483,647.
    static std::int32_t portIdentity(Api api, const std::string& client, const std::string& port,
                                     bool output);
    // Cuts a packet into single MIDI messages (JACK carries one message per event).
    static MidiPacketList splitForTransport(const MidiBytes& bytes);
};

} // namespace corvane
