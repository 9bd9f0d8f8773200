#pragma once
// The frontmost application and its switches, as the workspace reports them.

#include <functional>
#include <optional>
#include <string>

namespace corvane {

struct RunningApp {
    // The desktop-entry id ("firefox-esr", "org.gnome.Nautilus"); this program's own windows
    // carry its application identifier. None when no entry matches.
    std::optional<std::string> bundleId;
    // The name shown to the user, in the preferred language where the entry has one.
    std::optional<std::string> localizedName;
    bool operator==(const RunningApp&) const = default;
};

class FrontAppWatcher {
public:
    virtual ~FrontAppWatcher() = default;
    // The application in front now, if any.
    virtual std::optional<RunningApp> frontmost() = 0;
    // From now on, `activated` is called on the main thread each time another application comes
    // to the front (not for another window of the same application), and with an empty
    // RunningApp when none is in front any more (the active window closed). Calling it again
    // replaces the closure.
    virtual void observe(std::function<void(const RunningApp&)> activated) = 0;
};

} // namespace corvane
