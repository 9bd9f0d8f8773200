#pragma once
#include "platform/Backlight.h"

#include <optional>
#include <string>

namespace corvane {

// The display backlight under /sys/class/backlight, when this user may write its brightness
// (udev rules usually allow the video group). Firmware interfaces are preferred over platform
// and raw ones, as desktops do. The device is chosen once, on first use.
class SysfsBacklight final : public Backlight {
public:
    explicit SysfsBacklight(std::string root = "/sys/class/backlight");

    bool available() override;
    void set(float level) override;

private:
    struct Device {
        std::string brightnessFile;
        long maxBrightness = 0;
    };
    const std::optional<Device>& device();

    std::string root_;
    bool resolved_ = false;
    std::optional<Device> device_;
};

} // namespace corvane
