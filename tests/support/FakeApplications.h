#pragma once
#include "platform/Applications.h"

#include <map>

namespace corvane::test {

// Applications keyed by their desktop-file path; icons keyed by the Icon value. Records the
// size of every icon asked for.
class FakeApplications final : public Applications {
public:
    std::optional<ApplicationInfo> applicationAt(const std::string& path) const override
    {
        auto it = entries.find(path);
        return it == entries.end() ? std::nullopt : std::optional<ApplicationInfo>(it->second);
    }
    std::vector<ApplicationInfo> installed() const override
    {
        std::vector<ApplicationInfo> out;
        for (const auto& [path, info] : entries)
            out.push_back(info);
        return out;
    }
    QImage icon(const std::string& name, int size) const override
    {
        iconSizes.push_back(size);
        auto it = icons.find(name);
        return it == icons.end() ? QImage() : it->second;
    }

    void add(const std::string& path, ApplicationInfo info)
    {
        info.path = path;
        entries[path] = std::move(info);
    }

    std::map<std::string, ApplicationInfo> entries;
    std::map<std::string, QImage> icons;
    mutable std::vector<int> iconSizes;
};

} // namespace corvane::test
