#pragma once
#include "platform/AppPaths.h"

#include <functional>
#include <optional>
#include <vector>

namespace corvane {

// AppPaths from the XDG base-directory variables. A variable that is unset, empty or not an
// absolute path counts as unset, as the XDG rules say.
class XdgPaths final : public AppPaths {
public:
    using Environment = std::function<std::optional<std::string>(const char* name)>;

    // Reads the process environment.
    XdgPaths();
    explicit XdgPaths(Environment environment);

    std::string configFolder() const override { return configHome_ + "/CorvaneReceiver"; }
    std::string logFolder() const override { return stateHome_ + "/CorvaneReceiver"; }
    std::string defaultsFolder() const override { return configHome_; }
    // Where the user's own data lives ($XDG_DATA_HOME, else ~/.local/share).
    const std::string& dataHome() const { return dataHome_; }

private:
    std::string configHome_;
    std::string stateHome_;
    std::string dataHome_;
};

// The XDG data folders, most important first: $XDG_DATA_HOME (else ~/.local/share), then each
// absolute folder of $XDG_DATA_DIRS (else /usr/local/share and /usr/share).
std::vector<std::string> xdgDataFolders();

} // namespace corvane
