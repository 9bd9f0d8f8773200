#pragma once
#include <functional>
#include <string>

namespace corvane {

// Applications and documents of the desktop. Applications are named by their desktop-entry id
// (the entry's file name without ".desktop"). Launches are not waited for.
class Workspace {
public:
    virtual ~Workspace() = default;

    // Whether an application with this id is installed.
    virtual bool hasApplication(const std::string& id) = 0;
    // Starts the application (or brings it up, as it decides); false when it is not installed
    // or could not be started.
    virtual bool openApplication(const std::string& id) = 0;
    // Starts the application whose id, name or program is `name`; false when none is found.
    virtual bool openApplicationNamed(const std::string& name) = 0;
    // Asks every running instance of the application to quit (an ordinary request, not a kill).
    virtual void quitApplication(const std::string& id) = 0;
    // Opens an http(s) address, or an absolute file or folder path, with the user's default
    // application for it.
    virtual bool open(const std::string& target) = 0;

    // Activity lines: why an application was not started (set by the owner).
    std::function<void(const std::string&)> log;
};

} // namespace corvane
