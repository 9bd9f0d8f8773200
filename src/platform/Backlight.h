#pragma once

namespace corvane {

// The main display's brightness. Whether it can be set is decided once, on first use.
class Backlight {
public:
    virtual ~Backlight() = default;
    virtual bool available() = 0;
    // `level` is 0 to 1; nothing happens when not available.
    virtual void set(float level) = 0;
};

} // namespace corvane
