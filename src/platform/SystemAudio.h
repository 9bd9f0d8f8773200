#pragma once
#include <optional>

namespace corvane {

// The volume and mute state of the default audio output. Reads return what the backend last heard
// from the sound system and never wait for it, so they may be called from the event loop at will.
class SystemAudio {
public:
    virtual ~SystemAudio() = default;
    // 0 to 1; absent when there is no output or no sound server to ask.
    virtual std::optional<float> volume() = 0;
    // `level` is 0 to 1. Nothing happens when there is no output.
    virtual void setVolume(float level) = 0;
    virtual std::optional<bool> muted() = 0;
    virtual void setMuted(bool muted) = 0;
};

} // namespace corvane
