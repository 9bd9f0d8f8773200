#pragma once
#include "platform/Workspace.h"

#include <string>
#include <vector>

namespace corvane {

// Applications from desktop entries, started directly from their Exec line (an argument list,
// never a shell; a Terminal=true entry in the desktop's terminal); documents and web addresses
// through xdg-open. An application that shows a window already (a window its entry claims, see
// matchDesktopEntry) is brought forward through the window manager instead of being started
// again. Quitting asks each of the application's windows to close, as its close button would, and
// sends SIGTERM only to processes that run the entry's program with the entry's own arguments and
// show no window (and only to the first of them, not to processes those started themselves); none
// at all while one of its windows cannot be traced to its process.
class DesktopWorkspace final : public Workspace {
public:
    // `languages` choose the shown names (%c in Exec), most preferred first.
    explicit DesktopWorkspace(std::vector<std::string> languages);
    DesktopWorkspace();

    bool hasApplication(const std::string& id) override;
    bool openApplication(const std::string& id) override;
    bool openApplicationNamed(const std::string& name) override;
    void quitApplication(const std::string& id) override;
    bool open(const std::string& target) override;

private:
    std::vector<std::string> languages_;
};

} // namespace corvane
