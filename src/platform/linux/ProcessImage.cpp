#include "platform/linux/ProcessImage.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace corvane {

namespace {

enum class Args { ready, notYet, never };

// Whether the process's arguments can be read yet. While a process runs execve, the kernel has
// already given it the new program (and closed its close-on-exec files, so its parent counts it
// as started) but not yet its arguments and environment, the last of which it places is the
// environment's end: /proc shows no arguments until then. Fields of /proc/PID/stat after the
// name: state (3), flags (9), env_end (51).
Args argsOf(const std::string& base)
{
    std::ifstream in(base + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return Args::never;
    std::istringstream fields(stat.substr(close + 1));
    std::string field, state;
    unsigned long long flags = 0;
    for (int n = 3; fields >> field; ++n) {
        if (n == 3)
            state = field;
        else if (n == 9)
            flags = std::stoull(field);
        else if (n == 51) {
            constexpr unsigned long long kernelThread = 0x00200000; // PF_KTHREAD
            if (state == "Z" || state == "X" || (flags & kernelThread))
                return Args::never;
            return field == "0" ? Args::notYet : Args::ready;
        }
    }
    return Args::never; // gone, or a kernel too old to say
}

std::vector<std::string> readArgs(const std::string& base)
{
    std::vector<std::string> args;
    std::ifstream cmdline(base + "/cmdline", std::ios::binary);
    std::string arg;
    while (std::getline(cmdline, arg, '\0'))
        args.push_back(arg);
    return args;
}

} // namespace

ProcessImage processImage(pid_t pid)
{
    ProcessImage image;
    const std::string base = "/proc/" + std::to_string(pid);
    image.args = readArgs(base);
    // A process caught inside execve gets its arguments within moments: wait for them rather than
    // take it for one without any. Bounded, for a process the kernel keeps there (a stalled disk).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (image.args.empty()) {
        const Args state = argsOf(base);
        if (state == Args::never)
            break;
        // Placed since the first read, or not yet.
        if (state == Args::ready || std::chrono::steady_clock::now() >= end) {
            image.args = readArgs(base);
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    char target[4096];
    ssize_t n = ::readlink((base + "/exe").c_str(), target, sizeof target - 1);
    if (n > 0) {
        image.exe.assign(target, static_cast<std::size_t>(n));
        constexpr std::string_view deleted = " (deleted)";
        if (image.exe.ends_with(deleted))
            image.exe.resize(image.exe.size() - deleted.size());
    }
    return image;
}

} // namespace corvane
