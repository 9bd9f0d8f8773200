#pragma once
#include <cstdint>

namespace corvane {

// Whether one of the program's own top-level windows has an entry in the desktop's taskbar and
// pager.
class TaskbarEntries {
public:
    virtual ~TaskbarEntries() = default;

    // Gives the window (its native id) an entry, or takes the entry away. Takes effect at once for
    // a shown window, and when it is shown for one that is not.
    virtual void setShown(std::uint64_t window, bool shown) = 0;
};

} // namespace corvane
