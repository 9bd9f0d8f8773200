#pragma once
// Calendar time, for shown times ("HH:mm:ss") and stored dates only. Durations never read it:
// they go through the steady Clock, so a clock step cannot close every pad at once.

#include <chrono>

namespace corvane {

class WallClock {
public:
    virtual ~WallClock() = default;
    virtual std::chrono::system_clock::time_point now() const = 0;
};

} // namespace corvane
