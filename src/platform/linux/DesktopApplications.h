#pragma once
#include "platform/Applications.h"

#include <cstdint>

namespace corvane {

// Applications from desktop entries under the XDG "applications" folders, with icons from the
// icon theme (or an absolute Icon= path).
class DesktopApplications final : public Applications {
public:
    // The user's preferred languages and the XDG folders, read at each call.
    DesktopApplications();
    explicit DesktopApplications(std::vector<std::string> languages);

    std::optional<ApplicationInfo> applicationAt(const std::string& path) const override;
    std::vector<ApplicationInfo> installed() const override;
    std::vector<std::uint8_t> iconPNG(const std::string& icon, int size) const override;

    static constexpr std::int64_t kMaxEntryBytes = 1 << 20;
    static constexpr std::int64_t kMaxIconFileBytes = 4 << 20;

private:
    std::vector<std::string> languages_;
};

} // namespace corvane
