#pragma once
// Where the receiver keeps its files. Folders are not created here: each writer makes the folder
// it needs when it writes.

#include <string>

namespace corvane {

class AppPaths {
public:
    virtual ~AppPaths() = default;

    // Holds the configuration file.
    virtual std::string configFolder() const = 0;
    // Holds the activity log.
    virtual std::string logFolder() const = 0;
    // Holds one user-defaults file per application identifier.
    virtual std::string defaultsFolder() const = 0;

    std::string configFile() const { return configFolder() + "/config.json"; }
    std::string logFile() const { return logFolder() + "/CorvaneReceiver.log"; }
};

} // namespace corvane
