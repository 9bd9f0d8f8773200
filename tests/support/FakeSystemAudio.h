#pragma once
#include "platform/SystemAudio.h"

namespace corvane::test {

// An output whose volume and mute live in memory; without `present` nothing can be read or set.
class FakeSystemAudio final : public SystemAudio {
public:
    std::optional<float> volume() override { return present ? std::optional<float>(level) : std::nullopt; }
    void setVolume(float v) override
    {
        if (present) {
            level = v;
            ++volumeWrites;
        }
    }
    std::optional<bool> muted() override { return present ? std::optional<bool>(isMuted) : std::nullopt; }
    void setMuted(bool m) override
    {
        if (present) {
            isMuted = m;
            ++muteWrites;
        }
    }

    bool present = true;
    float level = 0.5f;
    bool isMuted = false;
    int volumeWrites = 0;
    int muteWrites = 0;
};

} // namespace corvane::test
