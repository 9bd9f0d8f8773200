#pragma once
#include "platform/Backlight.h"

#include <optional>
#include <vector>

namespace corvane::test {

// Brightness that is `present` or not; records the levels set, and reports `fails` for each.
class FakeBacklight final : public Backlight {
public:
    bool available() override { return present; }
    std::optional<float> level() override
    {
        if (!present)
            return std::nullopt;
        return levels.empty() ? start : levels.back();
    }
    void set(float level) override
    {
        levels.push_back(level);
        if (fails && onFault)
            onFault(*fails);
    }

    bool present = true;
    float start = 0.5f; // the level before any set
    std::optional<Fault> fails;
    std::vector<float> levels;
};

} // namespace corvane::test
