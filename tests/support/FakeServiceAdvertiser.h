#pragma once
#include "platform/ServiceAdvertiser.h"

#include <optional>

namespace corvane::test {

// Keeps what is being advertised, and how often it changed.
class FakeServiceAdvertiser final : public ServiceAdvertiser {
public:
    void advertise(const Service& service) override
    {
        current = service;
        ++advertisements;
    }
    void withdraw() override { current.reset(); }

    std::optional<Service> current;
    int advertisements = 0;
};

} // namespace corvane::test
