#include "platform/linux/LinuxHostInfo.h"

#include <fstream>
#include <sstream>

#include <unistd.h>

namespace corvane {

LinuxHostInfo::LinuxHostInfo(std::string machineInfoPath) : machineInfoPath_(std::move(machineInfoPath)) {}

namespace {

// One shell-style value: bare, 'single' or "double" quoted (backslash escapes in double quotes
// and bare words), as systemd writes it.
std::string unquote(const std::string& raw)
{
    std::string out;
    char quote = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            else
                out += c;
        } else if (c == '\\' && i + 1 < raw.size()) {
            out += raw[++i];
        } else if (quote == '"') {
            if (c == '"')
                quote = 0;
            else
                out += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

std::optional<std::string> LinuxHostInfo::prettyHostname(const std::string& machineInfo)
{
    std::istringstream in(machineInfo);
    std::string line;
    std::optional<std::string> found;
    while (std::getline(in, line)) {
        auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        line.erase(0, start);
        static const std::string key = "PRETTY_HOSTNAME=";
        if (line.compare(0, key.size(), key) != 0)
            continue;
        auto value = line.substr(key.size());
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
            value.pop_back();
        found = unquote(value); // the last assignment wins, as in a shell
    }
    if (found && found->empty())
        return std::nullopt;
    return found;
}

std::optional<std::string> LinuxHostInfo::localizedName() const
{
    std::ifstream file(machineInfoPath_);
    if (file) {
        std::stringstream text;
        text << file.rdbuf();
        if (auto pretty = prettyHostname(text.str()))
            return pretty;
    }
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return std::nullopt;
    return std::string(name);
}

} // namespace corvane
