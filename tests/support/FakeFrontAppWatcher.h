#pragma once
#include "platform/FrontAppWatcher.h"

namespace corvane::test {

// The front application is what the test says; activate() plays an application switch.
class FakeFrontAppWatcher final : public FrontAppWatcher {
public:
    std::optional<RunningApp> frontmost() override { return front; }
    void observe(std::function<void(const RunningApp&)> activated) override { observer = std::move(activated); }

    void activate(const RunningApp& app)
    {
        front = app;
        if (observer)
            observer(app);
    }

    std::optional<RunningApp> front;
    std::function<void(const RunningApp&)> observer;
};

} // namespace corvane::test
