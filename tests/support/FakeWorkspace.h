#pragma once
#include "platform/Workspace.h"

#include <set>
#include <string>
#include <vector>

namespace corvane::test {

// A desktop whose installed applications are `installed`; records every request as a line:
// "open <id>", "openNamed <name>", "quit <id>", "open-target <target>".
class FakeWorkspace final : public Workspace {
public:
    bool hasApplication(const std::string& id) override { return installed.count(id) > 0; }
    bool openApplication(const std::string& id) override
    {
        calls.push_back("open " + id);
        return installed.count(id) > 0;
    }
    bool openApplicationNamed(const std::string& name) override
    {
        calls.push_back("openNamed " + name);
        return true;
    }
    void quitApplication(const std::string& id) override { calls.push_back("quit " + id); }
    bool open(const std::string& target) override
    {
        calls.push_back("open-target " + target);
        return true;
    }

    std::set<std::string> installed;
    std::vector<std::string> calls;
};

} // namespace corvane::test
