#pragma once
#include "platform/Applications.h"

#include <QBuffer>
#include <QImage>

#include <map>

namespace corvane::test {

// Applications keyed by their desktop-file path; icons keyed by the Icon value (given as PNG). Records the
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
    std::vector<std::uint8_t> iconPNG(const std::string& name, int size) const override
    {
        iconSizes.push_back(size);
        auto it = icons.find(name);
        QByteArray png;
        QBuffer buffer(&png);
        if (it == icons.end() || !buffer.open(QIODevice::WriteOnly) || !it->second.save(&buffer, "PNG"))
            return {};
        return std::vector<std::uint8_t>(png.begin(), png.end());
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
