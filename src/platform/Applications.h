#pragma once
// The applications installed on this computer, as the toolbox offers them: an application is
// named by its desktop-entry id and shown with its name in the user's languages and its icon.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

struct ApplicationInfo {
    std::string id;   // the desktop-entry id ("org.gnome.TextEditor")
    std::string name; // Name in the user's preferred languages, as written
    std::string icon; // Icon as written: an absolute file path, a theme icon name, or empty
    std::string path; // the file it was read from

    bool operator==(const ApplicationInfo&) const = default;
};

class Applications {
public:
    virtual ~Applications() = default;

    // The application a desktop-entry file ("….desktop", at most 1 MiB) describes; none for a
    // missing file, a folder, or an entry that is no visible application.
    virtual std::optional<ApplicationInfo> applicationAt(const std::string& path) const = 0;
    // Every application the desktop's menu lists (left out: NoDisplay, shown only in or not in
    // other desktops, a TryExec program that is missing), an id found in an earlier folder
    // hiding the same id in later ones (a NoDisplay copy in the user's folder hides it too).
    virtual std::vector<ApplicationInfo> installed() const = 0;
    // The picture an entry's Icon value names, as a PNG of about `size` × `size` pixels (not
    // necessarily square); empty when there is none or it cannot be read.
    virtual std::vector<std::uint8_t> iconPNG(const std::string& icon, int size) const = 0;
};

} // namespace corvane
