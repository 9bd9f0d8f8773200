#pragma once
#include "platform/WallClock.h"

namespace corvane::test {

// A calendar clock that shows what it was set to.
class ManualWallClock final : public WallClock {
public:
    explicit ManualWallClock(std::chrono::system_clock::time_point start = std::chrono::system_clock::time_point(
                                 std::chrono::seconds(1'700'000'000)))
        : now_(start)
    {
    }
    std::chrono::system_clock::time_point now() const override { return now_; }
    void set(std::chrono::system_clock::time_point time) { now_ = time; }
    void advance(std::chrono::milliseconds by) { now_ += by; }

private:
    std::chrono::system_clock::time_point now_;
};

} // namespace corvane::test
