#pragma once
// The set of shortcut catalogues shipped with the program, and the controls and scenes made from
// them.

#include "model/PadConfig.h"
#include "model/ShortcutLibrary.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class ShortcutCatalog {
public:
    // Takes the catalogues as they are: no de-duplication, no sorting.
    explicit ShortcutCatalog(std::vector<ShortcutLibrary> libraries);

    // The process-wide set, loaded from the program's resources on first use and kept.
    static const ShortcutCatalog& shared();

    // Loads the files in the order given, keeps the first catalogue of each application and
    // sorts them by Japanese application name (stable).
    static ShortcutCatalog fromFiles(const std::vector<std::string>& paths);
    // The ".json" files directly in a resource or file folder, by file name.
    static std::vector<std::string> jsonFilesIn(const std::string& folder);

    const std::vector<ShortcutLibrary>& libraries() const { return libraries_; }

    // The colour of a shortcut's button, chosen by its group.
    static std::string color(const ShortcutLibrary& library, const ShortcutLibrary::Item& item);

    // A fresh button for "lib:" + catalogue id + "/" + shortcut id; none when the reference is
    // malformed, names nothing here, or the shortcut has no action.
    std::optional<PadConfig::Control> controlForRef(const std::string& ref) const;

    // A one-page scene of the catalogue's preset shortcuts on a 3 by 5 phone grid.
    static PadConfig::Profile makeProfile(const ShortcutLibrary& library, std::size_t limit);

private:
    std::vector<ShortcutLibrary> libraries_;
};

} // namespace corvane
