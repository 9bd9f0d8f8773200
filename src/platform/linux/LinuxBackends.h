#pragma once
// The receiver's backends on this desktop: the user's settings (moved over from a former
// installation first), X11 and XTest, PulseAudio, the backlight, the keyring, Avahi and the MIDI
// system. Made once by the program.

#include "platform/Backends.h"

#include <memory>
#include <string>

namespace corvane {

class LinuxBackends {
public:
    // `identifier` is this program's application identifier.
    explicit LinuxBackends(std::string identifier);
    ~LinuxBackends();
    LinuxBackends(const LinuxBackends&) = delete;
    LinuxBackends& operator=(const LinuxBackends&) = delete;

    Backends backends();

private:
    struct Parts;
    std::unique_ptr<Parts> d;
};

} // namespace corvane
