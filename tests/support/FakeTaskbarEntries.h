#pragma once
// Records what the windows ask of the taskbar, last request per window.

#include "platform/TaskbarEntries.h"

#include <map>

namespace corvane::test {

class FakeTaskbarEntries final : public TaskbarEntries {
public:
    std::map<std::uint64_t, bool> shown;
    int requests = 0;

    void setShown(std::uint64_t window, bool show) override
    {
        shown[window] = show;
        ++requests;
    }
};

} // namespace corvane::test
