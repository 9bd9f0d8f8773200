#pragma once
#include <functional>
#include <optional>

namespace corvane {

// The main display's brightness. Which device it is, is decided once, on first use.
class Backlight {
public:
    // Why a change was not made.
    enum class Fault {
        noDevice,  // no backlight device
        noService, // the device needs the system's help, and that service cannot be reached
        refused,   // the service refused the change
    };

    virtual ~Backlight() = default;
    // Whether there is a device to set.
    virtual bool available() = 0;
    // The brightness 0 to 1, the latest one set where it is still on its way; absent when not
    // available or unreadable.
    virtual std::optional<float> level() = 0;
    // `level` is 0 to 1. The change may be made later; when it cannot be made, `onFault` is told
    // (on the main thread, possibly after set() returned). Nothing happens when not available.
    virtual void set(float level) = 0;

    std::function<void(Fault)> onFault;
};

} // namespace corvane
