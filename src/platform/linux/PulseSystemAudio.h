#pragma once
#include "platform/SystemAudio.h"

#include <chrono>
#include <memory>
#include <string>

namespace corvane {

// The default output ("@DEFAULT_SINK@") of the PulseAudio server, or of PipeWire's pulse server.
// One connection, run on its own thread, follows the server's change events and keeps the
// volume and mute; reads return the kept values and never wait for the server, and writes are
// sent without waiting for an answer. A server that is missing, goes away or does not answer
// makes reads absent; it is tried again after kRetryFirst, each further failure doubling the wait
// up to kRetryMost. The volume is the loudest channel as a share of 100 % (what desktops show),
// capped at 1; setting it keeps the balance.
class PulseSystemAudio final : public SystemAudio {
public:
    static constexpr std::chrono::milliseconds kRetryFirst{3000};
    static constexpr std::chrono::milliseconds kRetryMost{30000};

    // `server` is a server address as PULSE_SERVER takes it; empty finds the user's own server.
    explicit PulseSystemAudio(std::string server = {});
    ~PulseSystemAudio() override;
    PulseSystemAudio(const PulseSystemAudio&) = delete;
    PulseSystemAudio& operator=(const PulseSystemAudio&) = delete;

    std::optional<float> volume() override;
    void setVolume(float level) override;
    std::optional<bool> muted() override;
    void setMuted(bool muted) override;

    // How many times a connection to the server was begun (for tests of the back-off).
    int connectionAttempts() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace corvane
