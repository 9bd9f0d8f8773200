#pragma once
#include "platform/SystemAudio.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace corvane {

// The default output ("@DEFAULT_SINK@") of the PulseAudio server, or of PipeWire's pulse server.
// One connection, run on its own thread, follows the server's change events and keeps the
// volume and mute; reads return the kept values and never wait for the server, and writes are
// sent without waiting for an answer. A server that is missing, goes away or does not answer
// makes reads absent; it is tried again after kRetryFirst, each further failure doubling the wait
// up to kRetryMost. The volume is the loudest channel as a share of 100 % (what desktops show),
// capped at 1; setting it keeps the balance.
//
// Where no server is named (no address given, no PULSE_SERVER, no default-server in client.conf)
// the user's own server can only be at one of the local sockets: while none of them exists no
// connection is begun (each one costs libpulse a configuration read and a 64 MB shared pool), and
// their folders are watched so that a server starting later is found at once.
class PulseSystemAudio final : public SystemAudio {
public:
    static constexpr std::chrono::milliseconds kRetryFirst{3000};
    static constexpr std::chrono::milliseconds kRetryMost{30000};

    // `server` is a server address as PULSE_SERVER takes it; empty finds the user's own server,
    // which listens at one of `localSockets`.
    explicit PulseSystemAudio(std::string server = {}, std::vector<std::string> localSockets = defaultSockets());
    ~PulseSystemAudio() override;
    PulseSystemAudio(const PulseSystemAudio&) = delete;
    PulseSystemAudio& operator=(const PulseSystemAudio&) = delete;

    std::optional<float> volume() override;
    void setVolume(float level) override;
    std::optional<bool> muted() override;
    void setMuted(bool muted) override;

    // How many times a connection to the server was begun (for tests of the back-off).
    int connectionAttempts() const;

    // Where libpulse looks for the user's server when none is named: the runtime folder's socket
    // ($PULSE_RUNTIME_PATH or $XDG_RUNTIME_DIR/pulse) and the system-wide one.
    static std::vector<std::string> defaultSockets();
    // Whether the environment or a client.conf names the server to use.
    static bool serverNamedByConfiguration();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace corvane
