#pragma once
// The reduced message set for pads that speak protocol 1.

#include "model/Enum.h"
#include "model/OBSStatus.h"

#include <optional>
#include <string>

namespace corvane {

struct HostEvent {
    // No `unknown` case: a kind outside these three fails the message.
    enum class Kind { hello, frontApp, obsStatus };

    Kind kind = Kind::hello;
    std::optional<std::string> name;
    std::optional<std::string> os;
    std::optional<std::string> bundleId;
    std::optional<OBSStatus> obs;

    bool operator==(const HostEvent&) const = default;

    // `kind` reads strictly. Throws json::DecodeError when any field breaks its rule.
    static HostEvent decode(const Json& v);
    Json encode() const;
};

template <>
struct EnumNames<HostEvent::Kind> {
    static constexpr std::array<std::string_view, 3> names{"hello", "frontApp", "obsStatus"};
};

} // namespace corvane
