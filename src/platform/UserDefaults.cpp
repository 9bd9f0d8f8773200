#include "platform/UserDefaults.h"

#include "model/AtomicFile.h"

namespace corvane {

std::optional<std::string> keepUnreadableAside(UserDefaults& defaults, const std::string& key,
    std::chrono::system_clock::time_point now)
{
    auto stored = defaults.value(key);
    if (!stored)
        return std::nullopt;
    const std::string base = key + ".unreadable-" + fileStamp(now);
    std::string sideKey = base;
    for (int n = 2; defaults.contains(sideKey); ++n)
        sideKey = base + "-" + std::to_string(n);
    if (!defaults.set(sideKey, *stored))
        return std::nullopt;
    defaults.remove(key);
    return sideKey;
}

} // namespace corvane
