#pragma once
#include "platform/SystemAudio.h"

#include <chrono>
#include <memory>
#include <string>

namespace corvane {

// The default output ("@DEFAULT_SINK@") of the PulseAudio server, or of PipeWire's pulse server.
// Each call asks the server and waits for the answer, at most `timeout`; a server that is
// missing or does not answer makes reads absent and writes do nothing. The volume is the loudest
// channel as a share of 100 % (what desktops show), capped at 1; setting it keeps the balance.
class PulseSystemAudio final : public SystemAudio {
public:
    // `server` is a server address as PULSE_SERVER takes it; empty finds the user's own server.
    explicit PulseSystemAudio(std::string server = {});
    ~PulseSystemAudio() override;
    PulseSystemAudio(const PulseSystemAudio&) = delete;
    PulseSystemAudio& operator=(const PulseSystemAudio&) = delete;

    std::optional<float> volume() override;
    void setVolume(float level) override;
    std::optional<bool> muted() override;
    void setMuted(bool muted) override;

    static constexpr std::chrono::milliseconds timeout{1000};

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace corvane
