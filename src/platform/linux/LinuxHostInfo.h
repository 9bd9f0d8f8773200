#pragma once
#include "platform/HostInfo.h"

#include <string>

namespace corvane {

// The pretty host name that desktops let the user set (PRETTY_HOSTNAME in /etc/machine-info),
// else the host name.
class LinuxHostInfo final : public HostInfo {
public:
    explicit LinuxHostInfo(std::string machineInfoPath = "/etc/machine-info");
    std::optional<std::string> localizedName() const override;

    // PRETTY_HOSTNAME from the text of a machine-info file (shell-style assignments).
    static std::optional<std::string> prettyHostname(const std::string& machineInfo);

private:
    std::string machineInfoPath_;
};

} // namespace corvane
