#pragma once
// Taskbar entries as the EWMH window state "skip taskbar" and "skip pager", on the X connection
// the program's windows live on; nothing on any other platform (offscreen, Wayland).

#include "platform/TaskbarEntries.h"

namespace corvane {

class X11TaskbarEntries final : public TaskbarEntries {
public:
    void setShown(std::uint64_t window, bool shown) override;
};

} // namespace corvane
