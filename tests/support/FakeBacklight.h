#pragma once
#include "platform/Backlight.h"

#include <vector>

namespace corvane::test {

// Brightness that is `present` or not; records the levels set.
class FakeBacklight final : public Backlight {
public:
    bool available() override { return present; }
    void set(float level) override { levels.push_back(level); }

    bool present = true;
    std::vector<float> levels;
};

} // namespace corvane::test
