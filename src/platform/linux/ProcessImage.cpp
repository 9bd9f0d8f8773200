#include "platform/linux/ProcessImage.h"

#include <unistd.h>

#include <fstream>

namespace corvane {

ProcessImage processImage(pid_t pid)
{
    ProcessImage image;
    const std::string base = "/proc/" + std::to_string(pid);
    char target[4096];
    ssize_t n = ::readlink((base + "/exe").c_str(), target, sizeof target - 1);
    if (n > 0) {
        image.exe.assign(target, static_cast<std::size_t>(n));
        constexpr std::string_view deleted = " (deleted)";
        if (image.exe.ends_with(deleted))
            image.exe.resize(image.exe.size() - deleted.size());
    }
    std::ifstream cmdline(base + "/cmdline", std::ios::binary);
    std::string arg;
    while (std::getline(cmdline, arg, '\0'))
        image.args.push_back(arg);
    return image;
}

} // namespace corvane
