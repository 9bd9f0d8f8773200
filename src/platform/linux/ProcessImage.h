#pragma once
// What /proc tells about a running process's program.

#include <sys/types.h>

#include <string>
#include <vector>

namespace corvane {

struct ProcessImage {
    // The program file the process runs; a file replaced since it started (an update) is named
    // by its path, without the kernel's " (deleted)". Empty when it cannot be read.
    std::string exe;
    // Its arguments, the first one as it was started; empty when they cannot be read.
    std::vector<std::string> args;
};

ProcessImage processImage(pid_t pid);

} // namespace corvane
