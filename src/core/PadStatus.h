#pragma once
// The status values pads show next to their controls, built from their sources, and what changed
// between two pushes.

#include "model/OBSStatus.h"
#include "model/StatusValue.h"

#include <map>
#include <optional>
#include <string>

namespace corvane::padStatus {

struct Sources {
    const OBSStatus& obs;
    std::optional<float> volume;          // output volume 0...1, absent when it cannot be read
    std::optional<bool> muted;            // output mute, absent when it cannot be read
    const std::map<std::string, bool>& toggles; // the action runner's toggle states
    const StatusMap& mackie;              // the Mackie Control surface's entries
};

// Every entry: OBS (only while connected), system volume and mute, toggle controls (not the
// alternating shortcuts' internal "keys." states), and the Mackie Control entries, which replace
// any entry of the same key.
StatusMap build(const Sources& sources);

// The entries of `current` that `last` lacks or holds with another value, and an empty entry for
// every key of `last` that `current` lacks (telling pads that the key has gone).
StatusMap changes(const StatusMap& last, const StatusMap& current);

} // namespace corvane::padStatus
