#pragma once
#include "model/Json.h"

#include <map>
#include <optional>
#include <string>

namespace corvane {

// One status entry a pad shows, keyed by a status key ("system.volume", "obs.recording", ...).
// An entry with nothing set is written as {} and tells the pad the entry is gone.
struct StatusValue {
    std::optional<bool> on;
    std::optional<double> value;
    std::optional<std::string> text;

    bool operator==(const StatusValue&) const = default;
    static StatusValue decode(const Json& v);
    Json encode() const;
};

using StatusMap = std::map<std::string, StatusValue>;

} // namespace corvane
