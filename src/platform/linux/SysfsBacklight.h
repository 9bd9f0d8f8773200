#pragma once
#include "platform/Backlight.h"

#include <QDBusConnection>
#include <QObject>

#include <memory>
#include <optional>
#include <string>

namespace corvane {

// The display backlight under /sys/class/backlight. Firmware interfaces are preferred over
// platform and raw ones, as desktops do; the device is chosen once, on first use. Its brightness
// file is written directly when this user may (udev rules often allow the video group), else
// through systemd-logind's SetBrightness on the caller's session, as desktops do for an ordinary
// user. Calls to logind do not block: one is under way at a time, and only the latest level waits.
class SysfsBacklight final : public Backlight {
public:
    // `systemBus` is where logind is asked (the system bus when absent; connected on first need).
    explicit SysfsBacklight(std::string root = "/sys/class/backlight",
                            std::optional<QDBusConnection> systemBus = std::nullopt);
    ~SysfsBacklight() override;

    bool available() override;
    std::optional<float> level() override;
    void set(float level) override;

private:
    struct Device {
        std::string name; // the folder's name, as logind wants it
        std::string brightnessFile;
        long maxBrightness = 0;
    };
    const std::optional<Device>& device();
    void askLogind(std::uint32_t value);

    std::string root_;
    std::optional<QDBusConnection> bus_;
    bool resolved_ = false;
    std::optional<Device> device_;
    std::unique_ptr<QObject> calls_; // parent of the call under way; gone with this object
    bool calling_ = false;
    std::optional<std::uint32_t> waiting_; // the level to send once the call under way is answered
    std::uint32_t sending_ = 0; // the level of the call under way
};

} // namespace corvane
