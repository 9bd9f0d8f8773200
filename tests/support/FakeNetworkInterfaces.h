#pragma once
#include "platform/NetworkInterfaces.h"

namespace corvane::test {

// A fixed interface list; none when `fails`. `change()` plays the system reporting a change.
class FakeNetworkInterfaces final : public NetworkInterfaces {
public:
    std::optional<std::vector<InterfaceAddress>> addresses() const override
    {
        ++reads;
        if (fails)
            return std::nullopt;
        return list;
    }
    bool watch(std::function<void()> onChange) override
    {
        onChange_ = std::move(onChange);
        return watchable;
    }
    void change()
    {
        if (watchable && onChange_)
            onChange_();
    }
    std::vector<InterfaceAddress> list;
    bool fails = false;
    bool watchable = true;
    mutable int reads = 0;

private:
    std::function<void()> onChange_;
};

} // namespace corvane::test
