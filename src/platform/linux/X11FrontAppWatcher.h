#pragma once
#include "platform/FrontAppWatcher.h"
#include "platform/linux/DesktopEntries.h"

#include <memory>
#include <string>
#include <vector>

namespace corvane {

// The front application of an X11 desktop: the window in the root window's _NET_ACTIVE_WINDOW
// (kept by every EWMH window manager), its process and WM_CLASS matched to a desktop entry.
// Without a display it is inert: no front application and no switches.
class X11FrontAppWatcher final : public FrontAppWatcher {
public:
    // `languages` pick the entry names; windows of this process are reported as `ownIdentifier`.
    // `directories` are the desktop-entry folders (applicationDirectories() when empty).
    X11FrontAppWatcher(std::vector<std::string> languages, std::string ownIdentifier,
        std::vector<std::string> directories = {});
    ~X11FrontAppWatcher() override;
    X11FrontAppWatcher(const X11FrontAppWatcher&) = delete;
    X11FrontAppWatcher& operator=(const X11FrontAppWatcher&) = delete;

    bool hasDisplay() const;
    std::optional<RunningApp> frontmost() override;
    void observe(std::function<void(const RunningApp&)> activated) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace corvane
