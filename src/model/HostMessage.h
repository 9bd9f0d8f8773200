#pragma once
// Every message the receiver sends to a pad that speaks protocol 2.

#include "model/Enum.h"
#include "model/OBSStatus.h"
#include "model/PadConfig.h"
#include "model/StatusValue.h"

#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

struct HostMessage {
    enum class Kind {
        hello,
        frontApp,
        obsStatus,
        pairingRequired,
        paired,
        pairFailed,
        pong,
        config,
        configRequest,
        status,
        editRejected,
        updateRequired,
        unknown,
    };

    Kind kind = Kind::unknown;
    std::optional<std::string> name;
    std::optional<std::string> os;
    std::optional<std::string> bundleId;
    std::optional<OBSStatus> obs;
    std::optional<std::int64_t> protocolVersion;
    std::optional<std::string> token;
    std::optional<std::string> message;
    std::optional<PadConfig> config;
    std::optional<StatusMap> status;
    std::optional<std::string> hostId;

    bool operator==(const HostMessage&) const = default;

    // `kind` reads leniently. Throws json::DecodeError when any field breaks its rule.
    static HostMessage decode(const Json& v);
    Json encode() const;
};

template <>
struct EnumNames<HostMessage::Kind> {
    static constexpr std::array<std::string_view, 13> names{
        "hello", "frontApp", "obsStatus", "pairingRequired", "paired", "pairFailed", "pong", "config",
        "configRequest", "status", "editRejected", "updateRequired", "unknown"};
};

} // namespace corvane
