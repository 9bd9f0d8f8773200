#include "model/ShortcutCatalog.h"

#include "model/LocalizedOrder.h"

#include <QDir>
#include <QString>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace corvane {

namespace {

constexpr std::string_view kRefPrefix = "lib:";

const std::array<const char*, 7> kGroupColors = {
    "#0A84FF", "#30B0C7", "#30D158", "#FF9F0A", "#BF5AF2", "#FF375F", "#4D4D4D",
};

} // namespace

ShortcutCatalog::ShortcutCatalog(std::vector<ShortcutLibrary> libraries) : libraries_(std::move(libraries)) {}

const ShortcutCatalog& ShortcutCatalog::shared()
{
    // A function-local static: built once even when first reached from two threads.
    static const ShortcutCatalog catalog = fromFiles(jsonFilesIn(":/"));
    return catalog;
}

ShortcutCatalog ShortcutCatalog::fromFiles(const std::vector<std::string>& paths)
{
    auto libraries = ShortcutLibrary::uniqueByApp(ShortcutLibrary::loadAll(paths));
    const LocalizedOrder order;
    std::stable_sort(libraries.begin(), libraries.end(), [&](const ShortcutLibrary& a, const ShortcutLibrary& b) {
        return order.compare(a.app.name.ja, b.app.name.ja) < 0;
    });
    return ShortcutCatalog(std::move(libraries));
}

std::vector<std::string> ShortcutCatalog::jsonFilesIn(const std::string& folder)
{
    QDir dir(QString::fromStdString(folder));
    std::vector<std::string> names;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Readable, QDir::NoSort))
        if (name.endsWith(QLatin1String(".json"), Qt::CaseSensitive))
            names.push_back(name.toStdString());
    // Byte order of the names: fixed whatever the locale, so the same catalogue wins every time.
    std::sort(names.begin(), names.end());
    std::vector<std::string> paths;
    for (const auto& name : names)
        paths.push_back(dir.filePath(QString::fromStdString(name)).toStdString());
    return paths;
}

std::string ShortcutCatalog::color(const ShortcutLibrary& library, const ShortcutLibrary::Item& item)
{
    if (!item.group)
        return kGroupColors[0];
    const auto groups = library.groups();
    auto it = std::find(groups.begin(), groups.end(), item.group->ja);
    if (it == groups.end())
        return kGroupColors[0];
    return kGroupColors[static_cast<std::size_t>(it - groups.begin()) % kGroupColors.size()];
}

std::optional<PadConfig::Control> ShortcutCatalog::controlForRef(const std::string& ref) const
{
    if (ref.compare(0, kRefPrefix.size(), kRefPrefix) != 0)
        return std::nullopt;
    std::string_view rest(ref);
    rest.remove_prefix(kRefPrefix.size());
    while (!rest.empty() && rest.front() == '/')
        rest.remove_prefix(1);
    auto slash = rest.find('/');
    if (slash == std::string_view::npos || slash + 1 == rest.size())
        return std::nullopt;
    const std::string_view libraryId = rest.substr(0, slash);
    const std::string_view itemId = rest.substr(slash + 1);

    auto lib = std::find_if(libraries_.begin(), libraries_.end(),
                            [&](const ShortcutLibrary& l) { return l.app.id == libraryId; });
    if (lib == libraries_.end())
        return std::nullopt;
    auto item = std::find_if(lib->shortcuts.begin(), lib->shortcuts.end(),
                             [&](const ShortcutLibrary::Item& i) { return i.id == itemId; });
    if (item == lib->shortcuts.end())
        return std::nullopt;
    return item->makeControl(color(*lib, *item));
}

PadConfig::Profile ShortcutCatalog::makeProfile(const ShortcutLibrary& library, std::size_t limit)
{
    constexpr std::int64_t kColumns = 3;
    PadConfig::Page page; // fresh id
    page.name = "1";
    PadConfig::Layout layout;
    layout.device = PadConfig::DeviceClass::phonePortrait;
    layout.columns = kColumns;
    layout.rows = 5;
    for (const auto& item : library.presets(limit)) {
        auto control = item.makeControl(color(library, item));
        if (!control)
            continue;
        const auto i = static_cast<std::int64_t>(page.controls.size());
        PadConfig::Placement placement;
        placement.controlId = control->id;
        placement.x = i % kColumns;
        placement.y = i / kColumns;
        layout.placements.push_back(std::move(placement));
        page.controls.push_back(std::move(*control));
    }
    page.layouts.push_back(std::move(layout));

    PadConfig::Profile profile; // fresh id
    profile.name = library.app.name.ja;
    profile.apps = library.app.bundleIds.value_or(std::vector<std::string>{});
    profile.pages.push_back(std::move(page));
    return profile;
}

} // namespace corvane
