#pragma once
#include "platform/HostInfo.h"

namespace corvane::test {

class FakeHostInfo final : public HostInfo {
public:
    std::optional<std::string> localizedName() const override { return name; }
    std::optional<std::string> name = std::string("Studio PC");
};

} // namespace corvane::test
