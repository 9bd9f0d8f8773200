#pragma once
#include "platform/linux/DesktopEntries.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane {

// How a desktop entry starts its program.
struct DesktopCommand {
    std::vector<std::string> argv; // the program first, as written (not yet searched on PATH)
    // How many leading arguments come before the first place for files or addresses: those are
    // the same for every start of the application.
    std::size_t fixed = 0;

    // The entry's Exec split into arguments by its quoting rules, with its field codes filled
    // in for a start without files or addresses. Absent when Exec is empty or badly quoted.
    static std::optional<DesktopCommand> of(const DesktopEntry& entry);
};

// Whether the entry can be started: a usable Exec whose program exists, and whose TryExec
// (when given) names an existing program too.
bool launchable(const DesktopEntry& entry);

// The absolute path of a program named in Exec: kept when absolute, else searched on PATH.
std::optional<std::string> findProgram(const std::string& program);

} // namespace corvane
